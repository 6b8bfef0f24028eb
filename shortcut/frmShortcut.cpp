/*
 * Builds the dialog that asks for a launcher's name and one of four places, and makes the launcher
 * there. A click on the make button runs through the checks of name, recent folder and target, and
 * only then reaches makeLauncher, which registers the program as a recent document, waits, and
 * copies the launcher that turned up. The wait runs the event loop, so clicks and close requests
 * arrive in the middle of it; busy_ is the flag by which the handlers turn them away. Platform
 * errors on this path end in the one catch of cmdMakeShortcut_Click.
 */
#include "shortcut/frmShortcut.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "platform/Globals.h"
#include "paths/basFoldTree.h"
#include "paths/basTsumugi.h"
#include "platform/Clock.h"
#include "platform/Cursor.h"
#include "platform/FileCopy.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/PlatformError.h"
#include "platform/ProgramFile.h"
#include "platform/RecentDocs.h"
#include "ui/FormKit.h"

namespace {

using platform::kCrLf;
// Shared by the refusals over the target, the launcher that never came and the trapped errors.
const QString kErrorTitle = QStringLiteral("ショートカット作成エラー");
const QString kLauncherExtension = QStringLiteral(".desktop");

}  // namespace

// exec() returns only once the dialog is closed, so it can live on the stack. Form_Load comes
// between because centring needs the size set by the constructor.
void shortcut::ShowShortcutDialog(QWidget* owner) {
    frmShortcut dialog(owner);
    dialog.Form_Load();
    dialog.exec();
}

frmShortcut::frmShortcut(QWidget* owner) : QDialog(owner, ui::kFixedDialogFlags) {
    ui::SetUpFixedDialog(this, QStringLiteral("frmShortcut"), QStringLiteral("Tsumugi ショートカット作成"),
                         QSize(kClientWidth, kClientHeight));

    // Positions are left, top, width and height in twips, 15 to a pixel: the make button's {1860,
    // 2880, 1635, 315} comes out as 124, 192, 109, 21.
    lblShorcutName = ui::MakeLabel(this, "lblShorcutName", {240, 270, 1575, 195}, QStringLiteral("ショートカットの名前"));
    txtShortcutName = ui::MakeTextBox(this, "txtShortcutName", {1860, 240, 3015, 270},
                                      QStringLiteral("ショートカットに表示するタイトルを指定します"));
    txtShortcutName->setText(QStringLiteral("Tsumugi"));
    fraShortcut = ui::MakeFrame(this, "fraShortcut", {180, 600, 4875, 2175}, QStringLiteral("作成する場所"),
                                QStringLiteral("ショートカットを作成する場所を選択します"));

    struct Row {
        const char* caption;
        int top;
        const char* tip;
    };
    // The index is the row number used throughout: placeOf, the browse buttons and the focus rules
    // depend on this order. The tops of rows 2 and 3 leave room for a box 240 twips below each, at
    // 1140 and 1740.
    const Row rows[4] = {
        {"デスクトップ", 300, "デスクトップにショートカットを作成します"},
        {"右クリックメニューの《送る》", 600,
         "マイコンピュータやエクスプローラの右クリックメニュー《送る》にショートカットを作成します"},
        {"プログラムメニュー", 900, "プログラムメニューにショートカットを作成します"},
        {"任意のフォルダ", 1500, "任意のフォルダを指定してショートカットを作成します"},
    };
    for (int i = 0; i < 4; ++i) {
        optShortcut[i] =
            ui::MakeOptionButton(fraShortcut, ui::IndexedName("optShortcut", i), {300, rows[i].top, 3795, 195},
                                 QString::fromUtf8(rows[i].caption), QString::fromUtf8(rows[i].tip));
        // i is captured by value, as the loop variable is gone by the time of a click.
        ui::OnOptionClick(optShortcut[i], [this, i] { optShortcut_Click(i); });
    }
    // The first two entries stay null and are not read, since the loop below starts at row 2.
    const char* boxTips[4] = {nullptr, nullptr, "プログラムメニューの中のフォルダを指定します",
                              "任意のフォルダを指定します"};
    const char* buttonTips[4] = {nullptr, nullptr, "プログラムメニューの中を参照するダイアログを表示します",
                                 "任意のフォルダを参照するダイアログを表示します"};
    for (int i = 2; i < 4; ++i) {
        const int top = i == 2 ? 1140 : 1740;
        txtShortcut[i] = ui::MakeTextBox(fraShortcut, ui::IndexedName("txtShortcut", i), {540, top, 3735, 270},
                                         QString::fromUtf8(boxTips[i]));
        cmdShortcut[i] = ui::MakeButton(fraShortcut, ui::IndexedName("cmdShortcut", i), {4260, top, 375, 255},
                                        QStringLiteral("..."), QString::fromUtf8(buttonTips[i]));
        // Qt makes buttons in a dialog auto-default, which would let Return open a folder browser.
        cmdShortcut[i]->setAutoDefault(false);
        connect(cmdShortcut[i], &QPushButton::clicked, this, [this, i] { cmdShortcut_Click(i); });
        // Both rows start disabled, in step with the desktop row chosen below.
        setRowEnabled(i, false);
    }
    optShortcut[0]->setChecked(true);

    cmdMakeShortcut = ui::MakeButton(this, "cmdMakeShortcut", {1860, 2880, 1635, 315}, QStringLiteral("ショートカット作成"),
                                     QStringLiteral("Tsumugiのショートカットを指定されたフォルダに作成します"));
    connect(cmdMakeShortcut, &QPushButton::clicked, this, [this] { cmdMakeShortcut_Click(); });

    cmdClose = ui::MakeButton(this, "cmdClose", {3900, 2880, 1095, 315}, QStringLiteral("閉じる"),
                              QStringLiteral("ショートカット作成ダイアログを閉じます"));
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });

    // Must come before setFocus, so that the first focus already selects the suggested name and
    // typing replaces it.
    for (QLineEdit* box : {txtShortcutName, txtShortcut[2], txtShortcut[3]}) ui::SelectAllOnFocus(box);
    setTabOrder(txtShortcutName, optShortcut[0]);
    txtShortcutName->setFocus(Qt::OtherFocusReason);
    ui::FitCaptions(this);
}

void frmShortcut::Form_Load() { ui::CentreOnScreenByFrame(this); }

// Takes only 2 or 3: rows 0 and 1 have no box or button, and their pointers are null.
void frmShortcut::setRowEnabled(int index, bool enabled) {
    cmdShortcut[index]->setEnabled(enabled);
    txtShortcut[index]->setEnabled(enabled);
    // Grey while disabled; enabled, the system's own box background.
    ui::SetBoxColour(txtShortcut[index],
                     enabled ? QApplication::palette().color(QPalette::Active, QPalette::Base) : ui::kGreyBox);
}

void frmShortcut::optShortcut_Click(int index) {
    if (index == 0 || index == 1) {
        setRowEnabled(2, false);
        setRowEnabled(3, false);
    } else if (index == 2 || index == 3) {
        setRowEnabled(index, true);
        // Gives the other of the two rows: for 2 it is |2 - 3| + 2 = 3, for 3 it is 0 + 2 = 2. The
        // text in the disabled box is kept.
        setRowEnabled(std::abs(index - 3) + 2, false);
    }
}

void frmShortcut::cmdShortcut_Click(int index) {
    if (busy_ || (index != 2 && index != 3)) return;
    // The option's caption is built into the title, so changing a caption changes the browser's
    // wording as well.
    const QString title =
        QStringLiteral("ショートカットを作成する") + optShortcut[index]->text() + QStringLiteral("を指定してください");
    const QString chosen = BrowseForFolderInRoot(this, index == 2 ? CSIDL_STARTMENU : 0, title);
    // An empty answer is a cancelled browser and leaves the box as it was. The focus goes to the
    // box either way.
    if (!chosen.isEmpty()) txtShortcut[index]->setText(chosen);
    ui::FocusAtEnd(txtShortcut[index]);
}

void frmShortcut::waitForRecentFolder() {
    // The dialog keeps painting and answering clicks while it waits; a short
    // timer wakes the loop so the wait neither spins nor oversleeps.
    QTimer tick;
    tick.start(20);
    QCoreApplication::processEvents();
    platform::Clock& clock = platform::clock();
    // Elapsed time is used, not the time of day, so a wait across midnight keeps its length.
    const qint64 start = clock.elapsedMs();
    // The whole kWaitMs is spent even if the launcher comes early. WaitForMoreEvents sleeps until
    // an event arrives, and the tick supplies one about every 20 ms so that the time is looked at
    // again.
    while (clock.elapsedMs() - start < kWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
}

// An empty folder is a valid answer here, from an empty box or a special folder that cannot be
// had; the caller turns it into a warning.
frmShortcut::Place frmShortcut::placeOf(int row) {
    switch (row) {
    case 0: return {GetSpecialFolder(this, CSIDL_DESKTOP), QStringLiteral("「デスクトップ」")};
    case 1: return {GetSpecialFolder(this, CSIDL_SENDTO), QStringLiteral("右クリックの「送る」")};
    default: return {txtShortcut[row]->text(), txtShortcut[row]->text()};
    }
}

// target must already end with a separator, as the name is joined on directly. A PlatformError
// thrown here leaves the pointer waiting, and the caller's catch puts it back.
bool frmShortcut::makeLauncher(const QString& recent, const QString& target, const QString& name) {
    platform::cursor().showWait();
    const QString program = platform::programFilePath();
    platform::recentDocs().add(program);
    waitForRecentFolder();
    // Looked for once, after the wait.
    const QString recentLauncher = recent + paths::PathSeparator() + QFileInfo(program).fileName() + kLauncherExtension;
    if (!platform::entryExists(recentLauncher)) {
        platform::cursor().showDefault();
        return false;
    }
    // The name taken literally, never as a pattern; a file of that name is replaced.
    const QString launcher = target + name + kLauncherExtension;
    // A folder of that name is left alone, and the copy then fails with an error the caller
    // reports.
    if (platform::entryExists(launcher) && !platform::entryIsFolder(launcher))
        platform::fileSystem().deleteFile(launcher);
    platform::copyFile(recentLauncher, launcher);
    platform::setLauncherName(launcher, name);
    platform::recentDocs().trust(launcher);
    // Comes last, so a failure in an earlier step leaves the launcher in the recent folder.
    platform::fileSystem().deleteFile(recentLauncher);
    QCoreApplication::processEvents();
    platform::cursor().showDefault();
    return true;
}

void frmShortcut::cmdMakeShortcut_Click() {
    // A second click during the wait does nothing; the running one goes on.
    if (busy_) return;
    busy_ = true;
    // Clears the flag on every way out, early returns and exceptions included. It is declared
    // outside the try, so busy_ still holds while the catch shows its message.
    struct Idle {
        bool& flag;
        ~Idle() { flag = false; }
    } idle{busy_};

    try {
        // Only emptiness is tested: a name of blanks is a name.
        const QString name = txtShortcutName->text();
        if (name.isEmpty()) {
            gMsg = QStringLiteral("ショートカットの名前が指定されていません。");
            platform::showMessage(gMsg, platform::MsgIcon::Warning, QStringLiteral("ショートカット名指定なし"));
            txtShortcutName->setFocus(Qt::OtherFocusReason);
            return;
        }
        // The place chosen.
        int row = 0;
        for (int i = 0; i < 4; ++i) {
            if (optShortcut[i]->isChecked()) {
                row = i;
                break;
            }
        }
        // The launcher comes by way of the recent folder: without one there is none.
        const QString recent = GetSpecialFolder(this, CSIDL_RECENT);
        if (recent.isEmpty()) {
            gMsg = QStringLiteral("最近使ったファイル用フォルダがありません。");
            platform::showMessage(gMsg, platform::MsgIcon::Error, QStringLiteral("Recent Folder Error"));
            return;
        }
        const Place place = placeOf(row);
        QString target = place.folder;
        QString warning;
        if (target.isEmpty()) {
            warning = QStringLiteral("ショートカットを作成する場所が指定されていません。");
        } else {
            // "/any/where" becomes "/any/where/", ready for the name. The warning below shows the
            // path in this form, while the success message shows place.named as typed.
            if (!target.endsWith(paths::PathSeparator())) target += paths::PathSeparator();
            if (!platform::fileSystem().folderExists(target))
                warning = QStringLiteral("指定されたショートカットを作成する場所は存在しません。") + kCrLf + kCrLf +
                          QStringLiteral("[") + target + QStringLiteral("]");
        }
        if (warning.isEmpty()) {
            // A name is one file name: a separator in it would put the launcher elsewhere.
            if (name.contains(paths::PathSeparator()))
                throw platform::PlatformError(platform::errnum::PathFileAccess, {});
            if (makeLauncher(recent, target, name)) {
                gMsg = QStringLiteral("以下に、ショートカットを作成しました。") + kCrLf + kCrLf +
                       QStringLiteral("・") + place.named;
                platform::showMessage(gMsg, platform::MsgIcon::Information, QStringLiteral("ショートカット作成完了"));
                // Cleared ahead of the guard, because accept() may deliver a close event and
                // closeEvent ignores one while busy_ is set.
                busy_ = false;
                accept();
                return;
            }
            warning = QStringLiteral("ショートカットが作成できませんでした。");
        }
        gMsg = warning;
        platform::showMessage(gMsg, platform::MsgIcon::Warning, kErrorTitle);
        // Only these rows have a box to correct; for the others the focus stays where it is.
        if (row == 2 || row == 3) txtShortcut[row]->setFocus(Qt::OtherFocusReason);
    } catch (const platform::PlatformError& e) {
        // The message first, then the pointer returns.
        gMsg = QStringLiteral("ショートカット作成中にエラーが発生しました。") + kCrLf + kCrLf +
               platform::trappedErrorLine(e);
        platform::showMessage(gMsg, platform::MsgIcon::Error, kErrorTitle);
        platform::cursor().showDefault();
    }
}

void frmShortcut::cmdClose_Click() {
    if (busy_) return;
    accept();
}

void frmShortcut::reject() {
    // Esc and the close box wait until a running shortcut is made.
    if (busy_) return;
    QDialog::reject();
}

void frmShortcut::closeEvent(QCloseEvent* event) {
    if (busy_) {
        // An ignored close event leaves the window open.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
