/*
 * Builds a fixed-size about dialog and the texts of two help messages. ShowAboutBox constructs the
 * dialog with placeholder texts, runs Form_Load to centre it and fill in name and version from the
 * globals gAppName and gAppVersion, then blocks in exec until it closes. Those globals must
 * therefore be set before the box is opened. Positions are given in twips and converted to pixels,
 * while the message texts use CR LF and are converted to LF only for the text widget.
 */
#include "about/frmAbout.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ui/AppLook.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Screen.h"
#include "ui/FormKit.h"

namespace {

using platform::kCrLf;

// Builds a font from a list of families: the first one installed is used, and the style hint
// steers Qt to another serif face when none is.
QFont serif(double points, bool bold, bool italic) {
    QFont f;
    f.setFamilies({QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"),
                   QStringLiteral("DejaVu Serif")});
    f.setStyleHint(QFont::Serif);
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// Changes a copy of the widget's palette and sets it back, so the other roles keep their colours.
// All three groups are set, otherwise the text would change colour when the window loses
// activation or the widget is disabled.
void setTextColour(QWidget* w, const QColor& colour) {
    QPalette p = w->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(g, QPalette::WindowText, colour);
    w->setPalette(p);
}

}  // namespace

// The doubled kCrLf gives the single empty line between the two sentences; the text does not end
// with a line break.
QString about::HelpNoticeText() {
    return QStringLiteral("Tsumugi のヘルプは、現在のところツールヒントで") + kCrLf +
           QStringLiteral("行っています。　m(__.__)m") + kCrLf + kCrLf +
           QStringLiteral("各コントロールにマウスをポイントし、１秒間待てば") + kCrLf +
           QStringLiteral("ツールヒントが表示されます。　(^o^)v");
}

void about::ShowHelpNotice() {
    // The text also stays in the global gMsg, replacing whatever message was there before.
    gMsg = HelpNoticeText();
    platform::showMessage(gMsg, platform::MsgIcon::Information, QStringLiteral("Tsumugi HELP について"));
}

// Each QString() entry becomes an empty line once the list is joined. The join puts CR LF only
// between entries, so there is none after the last.
QString about::IshLibraryNotes() {
    const QStringList lines = {
        QStringLiteral("■ ISH32.DLL について"),
        QStringLiteral("このシステムでの ISH32.DLL はファイル libish32.so.0 です。"),
        QStringLiteral("Tsumugi と一緒に配布される、Tsumugi のために"),
        QStringLiteral("書き起こした独自の ISH エンコーダ／デコーダです（Version 0.37）。"),
        QStringLiteral("jis7・jis8・shift-jis・non-kana の各形式の ISH テキストを"),
        QStringLiteral("作成し、ISH テキストからファイルを復元します。"),
        QString(),
        QStringLiteral("■ 入手先"),
        QStringLiteral("別に入手する必要はありません。Tsumugi の配布物の lib フォルダ"),
        QStringLiteral("（またはプログラムと同じフォルダ）に、パッケージでは"),
        QStringLiteral("/usr/lib/<マルチアーキ名>/ に入っています。"),
        QStringLiteral("見つからないと言われたときは、Tsumugi を配布物から"),
        QStringLiteral("入れ直してください。同じライブラリはコマンドラインの"),
        QStringLiteral("ツール ish32 としても使えます。"),
        QString(),
        QStringLiteral("■ ライセンス"),
        QStringLiteral("Tsumugi と libish32 は MIT License のフリーソフトです。"),
        QStringLiteral("Copyright (c) 2026 The Tsumugi developers"),
        QStringLiteral("全文は LICENSE（パッケージでは /usr/share/doc/tsumugi/copyright）に"),
        QStringLiteral("あります。"),
    };
    return lines.join(kCrLf);
}

// The dialog lives on the stack, so each call starts from fresh placeholders and everything is
// destroyed on return. Form_Load has to come before exec, which does not return until the box is
// closed.
void about::ShowAboutBox(QWidget* owner) {
    frmAbout dialog(owner);
    dialog.Form_Load();
    dialog.exec();
}

frmAbout::frmAbout(QWidget* owner) : QDialog(owner, ui::kFixedDialogFlags) {
    // The size is in twips: at 15 twips a pixel, 6135 × 4035 gives a client area of 409 × 269
    // pixels.
    ui::SetUpFixedDialog(this, QStringLiteral("frmAbout"), QStringLiteral("バージョン情報"),
                         QSize(kClientWidth, kClientHeight));

    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    const QIcon icon = ui::AppIcon();
    // Falls back to the application's window icon when the look supplies none. If that is null
    // too, the pixmap is empty and the geometry below uses 32 × 32 instead of its zero size.
    const QPixmap pix = (icon.isNull() ? QApplication::windowIcon() : icon).pixmap(QSize(32, 32));
    picIcon->setPixmap(pix);
    picIcon->setGeometry(QRect(platform::screen().twipsToPixelsX(420), platform::screen().twipsToPixelsY(120),
                               pix.width() > 0 ? pix.width() : 32, pix.height() > 0 ? pix.height() : 32));

    // The coloured texts are meant for a light face: it goes with them, also in a dark theme.
    ui::SetSurfaceColour(this, ui::kLightFace);

    // The braces hold left, top, width and height in twips. The caption stays empty until
    // Form_Load sets it.
    lblAppName = ui::MakeLabel(this, "lblAppName", {1200, 120, 1995, 435}, QString(),
                               QStringLiteral("Tsumugiは、フリーソフトです"));
    lblAppName->setFont(serif(21.75, true, true));
    setTextColour(lblAppName, QColor(0x00, 0x00, 0xFF));

    lblVersion = ui::MakeLabel(this, "lblVersion", {3300, 300, 1635, 315}, QStringLiteral("Version ?.??"));
    lblVersion->setFont(serif(14.25, true, false));
    setTextColour(lblVersion, QColor(0x80, 0x00, 0x00));

    lblBox = new QFrame(this);
    lblBox->setObjectName(QStringLiteral("lblBox"));
    lblBox->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblBox->setLineWidth(1);
    // The frame spans 360 to 3135 across and 660 to 1455 down, which encloses the three contact
    // lines: they run from 480 to 3015 and from 720 to 1455.
    ui::PlaceTwips(lblBox, 360, 660, 2775, 795);

    // The project is the contact, not a person: it keeps no mail address of its own.
    lblMail = ui::MakeLabel(this, "lblMail", {480, 720, 2535, 255}, QStringLiteral("E-mail : なし（課題へ） "),
                            QStringLiteral("連絡はメールではなく、プロジェクトの課題一覧で受け付けています"));
    lblNet1 = ui::MakeLabel(this, "lblNet1", {480, 960, 2535, 255}, QStringLiteral("Issues : Tsumugi 課題一覧 "),
                            QStringLiteral("不具合や要望は課題一覧へどうぞ。週に数回は目を通しています"));
    lblNet2 = ui::MakeLabel(this, "lblNet2", {480, 1200, 2535, 255}, QStringLiteral("Source : README.md    "),
                            QStringLiteral("配布物の説明です。個別の問い合わせ先としては当てにしないでください"));
    for (QLabel* l : {lblMail, lblNet1, lblNet2}) {
        l->setFont(ui::FixedPitchFont(9));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setTextColour(l, ui::TextColourOn(ui::kLightFace));
    }

    // The licence the LICENSE file, the package and the metainfo give.
    lblNotice = ui::MakeLabel(this, "lblNotice", {3480, 720, 2475, 315}, QStringLiteral("MIT License"));
    lblNotice->setFont(serif(12, true, true));
    lblNotice->setAlignment(Qt::AlignCenter);

    lblIsh32dll = ui::MakeLabel(this, "lblIsh32dll", {240, 1500, 5775, 375},
                                QStringLiteral("Used  :  ISH32.DLL  Version 0.36~0.37"),
                                QStringLiteral("Tsumugiは、ISH32.DLLを使用しています"));
    lblIsh32dll->setFont(serif(15.75, true, true));
    setTextColour(lblIsh32dll, QColor(0x00, 0x00, 0x80));
    // The texts have no background of their own: the light face shows through.
    for (QLabel* l : {lblAppName, lblVersion, lblMail, lblNet1, lblNet2, lblNotice, lblIsh32dll})
        l->setAttribute(Qt::WA_TranslucentBackground);

    txtIshInfo = new QPlainTextEdit(this);
    txtIshInfo->setObjectName(QStringLiteral("txtIshInfo"));
    txtIshInfo->setReadOnly(true);
    txtIshInfo->setToolTip(QStringLiteral("ISH32.DLLのある場所を示しています"));
    // The replacement works on the temporary string returned by the call, so the notes from
    // IshLibraryNotes keep CR LF for other callers.
    txtIshInfo->setPlainText(about::IshLibraryNotes().replace(kCrLf, QStringLiteral("\n")));
    ui::PlaceTwips(txtIshInfo, 120, 1860, 5895, 2115);
    // The filter moves the focus to cmdOK, which is still null here. Nothing may give the notes
    // the focus before the button is created below.
    txtIshInfo->installEventFilter(this);

    cmdOK = ui::MakeButton(this, "cmdOK", {4800, 1140, 1095, 315}, QStringLiteral("OK"),
                           QStringLiteral("バージョン情報ダイアログを閉じます"));
    // As the default button it is clicked by Enter.
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    // The window is not shown yet, so this only records which child gets the focus once the dialog
    // is activated.
    cmdOK->setFocus(Qt::OtherFocusReason);
    // Runs last because it works on the finished children of the dialog.
    ui::FitCaptions(this);
}

void frmAbout::Form_Load() {
    ui::CentreOnScreenByFrame(this);
    lblAppName->setText(gAppName);
    lblVersion->setText(QStringLiteral("Version ") + gAppVersion);
    // The constructor fitted the placeholders; the real name and version can be wider, so the
    // captions are fitted again.
    ui::FitCaptions(this);
}

// Ends exec with the result Accepted.
void frmAbout::cmdOK_Click() { accept(); }

// Installed on txtIshInfo only. Other events pass through, so the notes still receive mouse and
// wheel input.
bool frmAbout::eventFilter(QObject* watched, QEvent* event) {
    // The notes can be read but never keep the focus: it moves on to OK.
    if (watched == txtIshInfo && event->type() == QEvent::FocusIn) {
        cmdOK->setFocus(Qt::OtherFocusReason);
        // Returning true keeps the FocusIn from the notes, which have already lost the focus to OK
        // by now.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
