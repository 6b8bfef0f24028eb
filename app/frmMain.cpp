// frmMain: start-up, size, mode switching, panel events, menus, focus and drops, exit.
#include "app/frmMain.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

#include "about/frmAbout.h"
#include "ui/AppLook.h"
#include "ui/FormKit.h"
#include "app/CommandLineParse.h"
#include "app/LineControl.h"
#include "app/TempFilePath.h"
#include "app/frmMainLayout.h"
#include "library/CommandBuilder.h"
#include "library/IshErrorText.h"
#include "platform/AnsiCodec.h"
#include "platform/FileSystem.h"
#include "platform/Globals.h"
#include "platform/MessageBox.h"
#include "platform/PlatformError.h"
#include "platform/ProcessArguments.h"
#include "platform/Screen.h"
#include "platform/SingleInstance.h"
#include "platform/TempFolder.h"
#include "shortcut/frmShortcut.h"


// ---- start-up and exit ------------------------------------------------------

bool frmMain::Form_Load() {
    if (platform::singleInstance().anotherIsRunning()) {
        gMsg = QStringLiteral("Tsumugi は起動しています。");
        platform::showMessage(gMsg, platform::MsgIcon::Information, QStringLiteral("起動中"));
        return false;
    }
    gAppName = QStringLiteral("Tsumugi");
    gAppVersion = QStringLiteral("1.10");
    setWindowTitle(gAppName);
    InitIshErrorText();
    std::ranges::copy(library::kOsSwitch, mOsSwitch);
    std::ranges::copy(library::kCodeSwitch, mCodeSwitch);
    std::ranges::copy(library::kSameFileSwitch, mSameFileSwitch);
    // The laid-out outer size.
    const platform::Screen& s = platform::screen();
    const QSize outer = s.pixelsToTwips(frameGeometry().size());
    mBaseWidth = outer.width();
    mBaseHeight = outer.height();
    frameAccounted_ = frameGeometry().size() - size();
    SetSyoriMode(0);
    // No input yet: nothing to select from, nor a list to show.
    chkDecodeFile->setEnabled(false);
    // The restore-mode controls, laid out below the create-mode ones, up into their places.
    for (QWidget* w : {static_cast<QWidget*>(fraSameFile), static_cast<QWidget*>(chkClipboard),
                       static_cast<QWidget*>(chkDecodeFile), static_cast<QWidget*>(fraDecodeFile),
                       static_cast<QWidget*>(cmdIshView)})
        ui::MoveTwips(w, 0, -kRestoreLayoutOffset);
    cmdIshView->setEnabled(false);
    // Centred, in whole twips, halves truncated toward zero.
    centre();
    // The etched rule: grey at the top, white one pixel lower and 10 twips right.
    const int w = s.pixelsToTwipsX(client_->width());
    const int p = s.twipsPerPixelY();
    linMenu[0]->setPoints(0, 0, w, 0);
    linMenu[1]->setPoints(10, p, w + 10, p);
    mTempFile = app::MakeTempFilePath(platform::tempFolder());
    mClipboardLabel = QStringLiteral("[ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容]");
    // Files on the command line are processed at once; the window never shows.
    const app::PassedFileList passed = app::ParseCommandLine(platform::processArguments().argumentText());
    if (passed.count > 0) {
        ProcessPassedFiles(passed.count, passed.text);
        return false;
    }
    return true;
}

void frmMain::Form_Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    platform::FileSystem& fs = platform::fileSystem();
    // The temporary folder may be shared: a file of that name that another user
    // (or a link) put there is not ours to delete.
    if (mTempFile.isEmpty() || !fs.fileExists(mTempFile) || !fs.isOwnFile(mTempFile)) return;
    try {
        fs.deleteFile(mTempFile);
    } catch (const platform::PlatformError& e) {
        // The program ends anyway; the user learns the file was left behind.
        gMsg = QStringLiteral("一時ファイルを削除できませんでした。\r\n") + mTempFile + QStringLiteral("\r\n\r\n") +
               platform::trappedErrorLine(e);
        platform::showMessage(gMsg, platform::MsgIcon::Error, gAppName + QStringLiteral(" 実行時エラー"));
    }
}

void frmMain::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
    // Every other window of the program ends with this one.
    QCoreApplication::quit();
}

void frmMain::cmdExit_Click() { close(); }

quint32 frmMain::windowHandle32() const { return static_cast<quint32>(winId()); }

// ---- size of the window ----------------------------------------------------

void frmMain::centre() { centredAt_ = ui::CentreOnScreen(this, QSize(mBaseWidth, mBaseHeight)); }

void frmMain::accountFrame() {
    if (mBaseWidth <= 0) return;
    const QSize frame = frameGeometry().size() - size();
    if (frame == frameAccounted_) return;
    const platform::Screen& s = platform::screen();
    const QSize delta = s.pixelsToTwips(frame) - s.pixelsToTwips(frameAccounted_);
    frameAccounted_ = frame;
    mBaseWidth += delta.width();
    mBaseHeight += delta.height();
    mTargetWidth += delta.width();
    mTargetHeight += delta.height();
    // Still where start-up put it: centred again with the frame.
    if (pos() == centredAt_) centre();
}

void frmMain::Form_Resize() {
    if (isMinimized()) return;  // cannot be sized now; the next resize applies it
    if (mTargetWidth <= 0 || mTargetHeight <= 0) return;
    accountFrame();
    const QSize outer = platform::screen().twipsToPixels(QSize(mTargetWidth, mTargetHeight));
    const QSize inner = outer - frameAccounted_;
    if (inner.isEmpty()) return;
    // Fixed, so the window system offers no border to drag; a resize that
    // gets through anyway snaps back here.
    if (minimumSize() != inner || maximumSize() != inner) setFixedSize(inner);
    if (size() != inner) resize(inner);
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

void frmMain::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // The window system's frame is known only once the window is up.
    if (frameGeometry().size() - size() != frameAccounted_) Form_Resize();
}

void frmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!focusHook_ && windowHandle()) {
        focusChild_ = focusWidget();
        focusHook_ = connect(windowHandle(), &QWindow::focusObjectChanged, this,
                             [this](QObject* now) { focusMovedWhileInactive(now); });
    }
    Form_Resize();
}

// ---- mode switching ----------------------------------------------------------

namespace {
// What the panel says in each mode: row 0 create, row 1 restore.
struct ModeTexts {
    const char16_t* option;
    const char16_t* inputLabel;
    const char16_t* outputLabel;
    const char16_t* inputTip;
    const char16_t* outputTip;
    const char16_t* browseFileTip;
    const char16_t* browseFolderTip;
    const char16_t* execute;
    const char16_t* executeTip;
    const char16_t* menuBrowseFile;
    const char16_t* menuBrowseFolder;
    const char16_t* menuExecute;
};
const ModeTexts kModeTexts[2] = {
    {u"作成オプション", u"ISHを作成するファイル", u"作成先フォルダ（省略可）", u"ISHを作成するファイルを指定します",
     u"作成先フォルダを指定します", u"ISHを作成するファイルを参照します", u"作成先フォルダを参照します",
     u"作成実行", u"指定されたファイルから、ISH形式テキストファイルを作成します",
     u"ISHを作成するファイルを参照(&F)...", u"作成先フォルダを参照(&W)...", u"ISH形式ファイルの作成を実行"},
    {u"復元オプション", u"ISH形式を含むファイル", u"復元先フォルダ（省略可）", u"ISH形式を含むファイルを指定します",
     u"復元先フォルダを指定します", u"ISH形式を含むファイルを参照します", u"復元先フォルダを参照します",
     u"復元実行", u"ISH形式を含むテキストファイルから、元ファイルを復元します",
     u"ISH形式を含むファイルを参照(&F)...", u"復元先フォルダを参照(&W)...", u"ISH形式ファイルから復元を実行"},
};
}  // namespace

void frmMain::SetSyoriMode(short mode) {
    const bool restore = mode != 0;
    const ModeTexts& t = kModeTexts[restore ? 1 : 0];
    lblOption->setText(QString::fromUtf16(t.option));
    lblInputFile->setText(QString::fromUtf16(t.inputLabel));
    lblOutputFolder->setText(QString::fromUtf16(t.outputLabel));
    txtInputFile->setToolTip(QString::fromUtf16(t.inputTip));
    txtOutputFolder->setToolTip(QString::fromUtf16(t.outputTip));
    cmdBrowseFile->setToolTip(QString::fromUtf16(t.browseFileTip));
    cmdBrowseFolder->setToolTip(QString::fromUtf16(t.browseFolderTip));
    cmdExcute->setText(QString::fromUtf16(t.execute));
    cmdExcute->setToolTip(QString::fromUtf16(t.executeTip));
    mnuFileSelection[0]->setText(QString::fromUtf16(t.menuBrowseFile));
    mnuFileSelection[1]->setText(QString::fromUtf16(t.menuBrowseFolder));
    mnuFileSelection[3]->setText(QString::fromUtf16(t.menuExecute));
    mTargetWidth = mBaseWidth;
    if (restore) {
        mTargetHeight = mBaseHeight - kRestoreHeightLess;
        ApplyClipboardRestore();
    } else {
        mTargetHeight = mBaseHeight;
        // leaving the clipboard restore: the box is the create input again
        if (txtInputFile->isReadOnly()) showInput(mModeInput[0], false);
    }

    const bool create = !restore;
    chkEscape->setVisible(create);
    lblTitleLine->setVisible(create);
    txtTitleLine->setVisible(create);
    fraOS->setVisible(create);
    for (QRadioButton* o : optOS) o->setVisible(create);
    fraMode->setVisible(create);
    for (QRadioButton* o : optMode) o->setVisible(create);
    chkAppendFile->setVisible(create);

    SetAppendFileVisible();

    fraSameFile->setVisible(restore);
    for (QRadioButton* o : optSameFile) o->setVisible(restore);
    cmdIshView->setVisible(restore);
    chkClipboard->setVisible(restore);
    chkDecodeFile->setVisible(restore);

    UpdateDecodeFilePanel();
    // The mode's captions fit whatever font the machine gives them.
    ui::FitCaptions(this);
    // The selection panel applies the size itself; this holds the window to
    // the mode's size whatever state the panel was in.
    Form_Resize();
}

void frmMain::SetAppendFileVisible() {
    const bool shown = chkAppendFile->isChecked() && optSyori[0]->isChecked();
    cmdAppendFile->setVisible(shown);
    txtAppendFile->setVisible(shown);
}

void frmMain::optSyori_Click(int index) {
    if (index < 0 || index > 1) return;
    mnuToolSelection[index]->setChecked(true);
    mnuToolSelection[std::abs(index - 1)]->setChecked(false);
    SetSyoriMode(static_cast<short>(index));
    if (optSyori[0]->isChecked()) {
        txtInputFile->setText(mModeInput[0]);
        cmdBrowseFile->setEnabled(true);
    } else if (chkClipboard->isChecked()) {
        cmdBrowseFile->setEnabled(false);
    }
}

void frmMain::chkAppendFile_Click() { SetAppendFileVisible(); }
void frmMain::chkClipboard_Click() { ApplyClipboardRestore(); }
void frmMain::chkDecodeFile_Click() { UpdateDecodeFilePanel(); }

void frmMain::txtInputFile_Change() {
    if (optSyori[0]->isChecked()) return;
    if (!txtInputFile->text().isEmpty()) {
        chkDecodeFile->setEnabled(true);
        cmdIshView->setEnabled(true);
        return;
    }
    chkDecodeFile->setEnabled(false);
    cmdIshView->setEnabled(false);
    closeDecodeFilePanel();
    selectionList.InputEmptied();
}

// ---- menus -------------------------------------------------------------------

void frmMain::mnuFileSelection_Click(short index) {
    switch (index) {
    case 0: cmdBrowseFile_Click(); break;
    case 1: cmdBrowseFolder_Click(); break;
    case 3: cmdExcute_Click(); break;
    case 5: cmdExit_Click(); break;
    default: break;
    }
}

void frmMain::mnuToolSelection_Click(short index) {
    if (index == 0 || index == 1) {
        mnuToolSelection[index]->setChecked(true);
        mnuToolSelection[std::abs(index - 1)]->setChecked(false);
        // Selecting it runs its Click; selected already, the Click is run here.
        const bool selected = optSyori[index]->isChecked();
        optSyori[index]->setChecked(true);
        if (selected) optSyori_Click(index);
    } else if (index == 3) {
        shortcut::ShowShortcutDialog(this);
    }
}

void frmMain::mnuHelpSelection_Click(short index) {
    if (index == 0)
        about::ShowHelpNotice();
    else if (index == 2)
        about::ShowAboutBox(this);
}

// ---- focus, keys and drops -----------------------------------------------------

bool frmMain::isMenuShortcut(const QKeyEvent* key) const {
    const QKeySequence pressed(key->keyCombination());
    for (QAction* const* items : {static_cast<QAction* const*>(mnuFileSelection),
                                  static_cast<QAction* const*>(mnuToolSelection)}) {
        const int n = items == mnuFileSelection ? 6 : 4;
        for (int i = 0; i < n; ++i)
            if (!items[i]->shortcut().isEmpty() && items[i]->shortcut() == pressed) return true;
    }
    return false;
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    // The boxes' select-all on focus is the form kit's; this adds the window's own handlers.
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (!box) return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusOut:
        if (ui::IsWindowFocusReason(static_cast<QFocusEvent*>(event)->reason())) break;
        box->event(event);  // the box's own handling runs first
        if (box == txtInputFile) txtInputFile_LostFocus();
        else if (box == txtAppendFile) txtAppendFile_LostFocus();
        return true;
    case QEvent::ShortcutOverride:
        // The menu's shortcuts win over the box's own editing keys.
        if (isMenuShortcut(static_cast<QKeyEvent*>(event))) return true;
        break;
    case QEvent::KeyPress:
        if (box == txtDecodeFile) {
            const auto* ke = static_cast<QKeyEvent*>(event);
            txtDecodeFile_KeyDown(ke->key(), ke->modifiers());
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (box == txtDecodeFile) {
            box->event(event);
            txtDecodeFile_DblClick();
            return true;
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::focusMovedWhileInactive(QObject* now) {
    QObject* const before = focusChild_;
    focusChild_ = now;
    // While active the focus events carry the move; a window going away is no move.
    if (isActiveWindow() || !isVisible() || !now || now == before) return;
    if (before == txtInputFile) txtInputFile_LostFocus();
    else if (before == txtAppendFile) txtAppendFile_LostFocus();
    // The LostFocus may have taken the focus elsewhere.
    if (focusChild_ == now && ui::SelectsAllOnFocus(now)) static_cast<QLineEdit*>(now)->selectAll();
}

namespace {
QStringList localFiles(const QMimeData* mime) {
    QStringList files;
    if (!mime || !mime->hasUrls()) return files;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) return {};
        files << platform::localFileOfUrl(url);  // a name the locale cannot hold keeps its bytes
    }
    return files;
}
}  // namespace

void frmMain::dragEnterEvent(QDragEnterEvent* event) {
    if (!localFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void frmMain::dragMoveEvent(QDragMoveEvent* event) {
    if (!localFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void frmMain::dropEvent(QDropEvent* event) {
    const QStringList files = localFiles(event->mimeData());
    if (files.isEmpty()) return;
    event->acceptProposedAction();
    Form_OLEDragDrop(files);
}
