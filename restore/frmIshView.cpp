/*
 * Shows an archive list read-only with a copy button, or, after prepareEditMode, lets the user
 * edit the restore pattern and write it back to its line edit. The constructor builds the controls
 * in twips and Form_Load records their places as the base layout. Form_Resize later derives each
 * place from that base and the change in window size, not from the previous place, so rounding
 * errors do not add up. The global gViewMode selects the behaviour of the copy button and the
 * Enter key, and it must keep its value while the dialog is open.
 */
#include "restore/frmIshView.h"

#include <QCheckBox>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cmath>

#include "platform/Globals.h"
#include "platform/Clipboard.h"
#include "platform/MessageBox.h"
#include "platform/Screen.h"
#include "ui/AppLook.h"
#include "ui/FormKit.h"

namespace {
constexpr double kTwipsPerInch = 1440.0;

// Read afresh at each call, so a change of gViewMode takes effect at once, even in an open dialog.
bool editMode() { return gViewMode == QStringLiteral("DecodeFile"); }
}  // namespace

// Left unrounded on purpose of the layout arithmetic: at 192 dpi a pixel is 7.5 twips, and a
// rounded 8 would shift every converted place.
double frmIshView::twipsPerPixelX() const { return kTwipsPerInch / platform::screen().logicalDpiX(); }
double frmIshView::twipsPerPixelY() const { return kTwipsPerInch / platform::screen().logicalDpiY(); }

// Rounds to the nearest pixel: at 96 dpi 2737 twips are 182.47 pixels, so 182.
int frmIshView::pxX(double twips) const { return static_cast<int>(std::lround(twips / twipsPerPixelX())); }
int frmIshView::pxY(double twips) const { return static_cast<int>(std::lround(twips / twipsPerPixelY())); }

// The check box and the line edit belong to the caller and must outlive the dialog. Either may be
// null, which the later uses check for.
frmIshView::frmIshView(const QCheckBox* chkClipboard, QLineEdit* txtDecodeFile, QWidget* parent)
    : QDialog(parent), chkClipboard_(chkClipboard), txtDecodeFile_(txtDecodeFile) {
    // Sizable, a close box, no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("ISHファイル確認"));
    setWindowIcon(QGuiApplication::windowIcon());
    setSizeGripEnabled(false);

    txtDetail = new QPlainTextEdit(this);
    txtDetail->setObjectName(QStringLiteral("txtDetail"));
    txtDetail->setReadOnly(true);
    txtDetail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The list is a table: its columns hold only in a fixed pitch, unwrapped;
    // a long line scrolls sideways.
    txtDetail->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtDetail->setFont(ui::FixedPitchFont(9));
    txtDetail->setToolTip(QStringLiteral("ISHファイル内のアーカイブファイル一覧です"));
    // The text box handles key presses itself, so the dialog sees Enter first only through this
    // filter.
    txtDetail->installEventFilter(this);

    cmdCopy = ui::MakeButton(this, "cmdCopy", {2940, 3660, 1095, 315}, QStringLiteral("コピー"),
                             QStringLiteral("表示している内容をクリップボードにコピーします"));
    cmdClose = ui::MakeButton(this, "cmdClose", {4260, 3660, 1095, 315}, QStringLiteral("閉じる"),
                              QStringLiteral("ISHファイル確認を終了します"));
    // Neither button is the default: Enter in the text box presses nothing.
    for (QPushButton* b : {cmdCopy, cmdClose}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setBackgroundRole(QPalette::Base);
    }
    connect(cmdCopy, &QPushButton::clicked, this, [this] { cmdCopy_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });

    ui::PlaceTwips(txtDetail, 60, 60, 5355, 3495);
    // At 96 dpi this is 365 by 267 pixels. The size and the control places must be set before
    // Form_Load, which measures them.
    resize(platform::screen().twipsToPixels(QSize(5475, 4005)));
    setTabOrder(txtDetail, cmdCopy);
    setTabOrder(cmdCopy, cmdClose);
    ui::FitCaptions(this);

    Form_Load();
}

void frmIshView::Form_Load() {
    // The window system adds its frame only once the dialog is shown, so the
    // client size stands for the outer size throughout.
    const double tx = twipsPerPixelX(), ty = twipsPerPixelY();
    // Measured back from the real pixels instead of reusing the constants, so that Form_Resize
    // finds no difference while the window still has its first size.
    mLoadWidth = static_cast<qint32>(std::lround(width() * tx));
    mLoadHeight = static_cast<qint32>(std::lround(height() * ty));
    // Integer halves: 5475 by 4005 twips give a minimum of 2737 by 2002, which is 182 by 133
    // pixels at 96 dpi.
    mMinWidth = mLoadWidth / 2;
    mMinHeight = mLoadHeight / 2;
    mDetailWidth = static_cast<qint32>(std::lround(txtDetail->width() * tx));
    mDetailHeight = static_cast<qint32>(std::lround(txtDetail->height() * ty));
    mCopyLeft = static_cast<qint32>(std::lround(cmdCopy->x() * tx));
    mButtonTop = static_cast<qint32>(std::lround(cmdCopy->y() * ty));
    mCloseLeft = static_cast<qint32>(std::lround(cmdClose->x() * tx));
    setMinimumSize(pxX(mMinWidth), pxY(mMinHeight));

    ui::CentreOnScreen(this, QSize(mLoadWidth, mLoadHeight));

    // With the clipboard as the restore input, a copy of the list would overwrite the very ISH
    // text it was made from.
    if (gViewMode == QStringLiteral("IshView") && chkClipboard_ && chkClipboard_->isChecked())
        cmdCopy->hide();
    // Set last: until then Form_Resize returns at once, since the base values it needs are not
    // there yet.
    loaded_ = true;
}

void frmIshView::setDetailText(const QString& text) {
    // The text is kept as given, because the text box gets it with plain LF. Copying in read-only
    // mode then returns the original, CR LF included.
    shownText_ = text;
    QString plain = text;
    plain.replace(platform::kCrLf, QStringLiteral("\n"));
    txtDetail->setPlainText(plain);
}

// To be called after construction, as it works from the recorded base size. 5475 by 4005 twips
// become 7075 by 2405, which is still above the minimum height of 2002.
void frmIshView::prepareEditMode() {
    // The centred place stays; the size changes and the rule lays out the controls.
    resize(pxX(mLoadWidth + 1600), pxY(mLoadHeight - 1600));
    // Qt puts off the resize event of a hidden widget until it is shown, so the layout is brought
    // up to date here directly.
    Form_Resize();
    setWindowTitle(QStringLiteral("復元ファイル指定の編集"));
    cmdCopy->setText(QStringLiteral("OK"));
    cmdClose->setText(QStringLiteral("キャンセル"));
    txtDetail->setReadOnly(false);
    setDetailText(txtDecodeFile_ ? txtDecodeFile_->text() : QString());
    setTabOrder(txtDetail, cmdCopy);
    setTabOrder(cmdCopy, cmdClose);
    ui::FitCaptions(this);
}

QString frmIshView::detailText() const {
    // Read-only text cannot have changed, so the kept original is returned. Edited text comes from
    // the box, with its LF turned back into CR LF.
    if (txtDetail->isReadOnly()) return shownText_;
    QString text = txtDetail->toPlainText();
    text.replace(QLatin1Char('\n'), platform::kCrLf);
    return text;
}

void frmIshView::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Form_Resize();
}

void frmIshView::Form_Resize() {
    if (!loaded_) return;
    const double tx = twipsPerPixelX(), ty = twipsPerPixelY();
    if (width() < pxX(mMinWidth) || height() < pxY(mMinHeight)) {
        // Snaps back; the resize that follows lays out the controls.
        resize(std::max(width(), pxX(mMinWidth)), std::max(height(), pxY(mMinHeight)));
        return;
    }
    // Positive when the window is smaller than at load, negative when larger. At 96 dpi a width of
    // 400 pixels is 6000 twips, so dW is 5475 - 6000 = -525; a text box of 5355 grows to 5880
    // twips, 392 pixels, and a button at 2940 moves to 3465, pixel 231. The buttons move but keep
    // their size.
    const double dW = mLoadWidth - width() * tx;
    const double dH = mLoadHeight - height() * ty;
    const int detailW = pxX(mDetailWidth - dW), detailH = pxY(mDetailHeight - dH);
    if (detailW < 0 || detailH < 0) return;  // a size the box cannot take: keep the last places
    txtDetail->resize(detailW, detailH);
    cmdCopy->move(pxX(mCopyLeft - dW), pxY(mButtonTop - dH));
    cmdClose->move(pxX(mCloseLeft - dW), pxY(mButtonTop - dH));
}

void frmIshView::cmdCopy_Click() {
    if (editMode()) {
        // Only this path changes the caller's line edit. The dialog then closes as accepted,
        // whereas a plain copy leaves it open.
        if (txtDecodeFile_) txtDecodeFile_->setText(detailText());
        accept();
        return;
    }
    platform::Clipboard& cb = platform::clipboard();
    // Emptied first, so that the hasText check below tells of this copy and not of a text that was
    // there before.
    cb.clear();
    cb.setText(detailText());
    if (cb.hasText()) {
        gMsg = QStringLiteral("クリップボードへ内容をコピーしました。");
        platform::showMessage(gMsg, platform::MsgIcon::Information, QStringLiteral("コピー成功"));
    } else {
        gMsg = QStringLiteral("クリップボードへのコピーに失敗しました。");
        platform::showMessage(gMsg, platform::MsgIcon::Warning, QStringLiteral("コピー失敗"));
    }
}

// Leaves the line edit as it was, so edits made in the box are dropped.
void frmIshView::cmdClose_Click() { reject(); }

// Returning true swallows the key before the text box gets it. Return and the keypad's Enter are
// separate keys in Qt, so both are tested; other keys and the read-only mode take the normal way.
bool frmIshView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtDetail && event->type() == QEvent::KeyPress && editMode()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter would split the pattern into lines: discarded.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return true;
    }
    return QDialog::eventFilter(watched, event);
}
