// The shortcut maker offscreen in a temporary home: rows, messages, the wait,
// and the launcher it leaves behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include "platform/Globals.h"
#include "platform/ProgramFile.h"
#include "platform/RecentDocs.h"
#include "platform/testing/ScriptedChoosers.h"
#include "platform/testing/ScriptedMessageBoxes.h"
#include "platform/testing/ScopedEnvironment.h"
#include "platform/testing/ScriptedPlatform.h"
#include "shortcut/frmShortcut.h"

using platform::MsgIcon;
using namespace platform::testing;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kErrorTitle = QStringLiteral("ショートカット作成エラー");
// Written out here and not taken from the ui code, so a changed grey there makes the tests fail.
const QColor kGrey(0xC0, 0xC0, 0xC0);

// The keys of a launcher's main group, values unescaped as a reader does.
QMap<QString, QString> readLauncher(const QString& path) {
    QFile f(path);
    // An unreadable file gives an empty map, so that a check on any key fails by comparison.
    if (!f.open(QIODevice::ReadOnly)) return {};
    QMap<QString, QString> keys;
    bool main = false;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        // Each group header switches the flag, so keys of later groups, such as actions, are not
        // mixed in with the main ones.
        if (line.startsWith(QLatin1Char('['))) main = line == QStringLiteral("[Desktop Entry]");
        // The first equals sign divides key and value; a value may hold more of them. Lines
        // without one, headers and blanks among them, are skipped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!main || eq < 0) continue;
        // Trimmed before the escapes are resolved, never after: a name of three blanks is stored
        // as \s\s\s and must come out as three blanks.
        QString raw = line.mid(eq + 1).trimmed(), value;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] == QLatin1Char('\\') && i + 1 < raw.size()) {
                const QChar n = raw[++i];
                // After a backslash s, n, t and r stand for blank, line feed, tab and carriage
                // return; another character stands for itself, so a double backslash gives one. A
                // single backslash at the very end is kept as it is.
                value += n == QLatin1Char('s') ? QChar(' ') : n == QLatin1Char('n') ? QChar('\n')
                         : n == QLatin1Char('t') ? QChar('\t') : n == QLatin1Char('r') ? QChar('\r') : n;
            } else {
                value += raw[i];
            }
        }
        keys.insert(line.left(eq).trimmed(), value);
    }
    return keys;
}

// An Exec value split into arguments by the quoting rule of desktop entries.
QStringList execArguments(const QString& exec) {
    QStringList args;
    QString cur;
    // any says that an argument has begun, even an empty one: a pair of quotes with nothing
    // between them still counts as an argument, which cur alone could not tell.
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            // Within quotes a backslash takes the next character as it is, so an escaped quote
            // does not end the quoting.
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) cur += exec[++i];
            else if (c == QLatin1Char('"')) quoted = false;
            else cur += c;
        } else if (c == QLatin1Char('"')) {
            // A quote does not divide arguments: "a b"c is the one argument a bc.
            quoted = any = true;
        } else if (c == QLatin1Char(' ')) {
            // With several blanks in a row any is false from the second on, so they add no empty
            // arguments.
            if (any) args << cur;
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    // The last argument has no blank after it and is added here.
    if (any) args << cur;
    return args;
}

// What desktop-file-validate says of a launcher; empty when it accepts it or is not installed.
QString validatorComplaint(const QString& launcher) {
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty()) return {};
    QProcess p;
    p.start(validator, {launcher});
    // Also false when the validator could not be started, so such a failure is not taken for
    // approval.
    if (!p.waitForFinished(10000)) return QStringLiteral("no answer");
    if (p.exitCode() == 0) return {};
    // The exit code is always added, which keeps the complaint from being empty when the validator
    // prints nothing.
    return QString::fromUtf8(p.readAllStandardOutput()) + QStringLiteral("(exit code %1)").arg(p.exitCode());
}

class ShortcutTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        // The blank in the folder name makes each launcher depend on proper quoting in its Exec
        // line.
        program = home.path() + QStringLiteral("/my apps/tsumugi");
        QDir().mkpath(home.path() + QStringLiteral("/my apps"));
        QFile p(program);
        ASSERT_TRUE(p.open(QIODevice::WriteOnly));
        p.close();
        // This setting belongs to the process and not to the fixture, which is why TearDown sets
        // it again.
        platform::setProgramFilePath(program);
        gAppName = QStringLiteral("Tsumugi");
        gAppVersion = QStringLiteral("1.10");
        // Notes at the moment a box appears whether the pointer is still the hourglass. Afterwards
        // the order of message and pointer could no longer be told.
        boxes.onShow = [this](const platform::MessageRequest&) { waitingAtBox << cursor.waiting(); };
    }
    void TearDown() override {
        dialog.reset();
        platform::setProgramFilePath(QString());
    }

    frmShortcut& open() {
        // Replaces an earlier dialog and destroys it, so a reference from a former open() must not
        // be used after this call.
        dialog = std::make_unique<frmShortcut>();
        dialog->Form_Load();
        dialog->show();
        // Focus and selection are checked in many tests, and a widget has the application's focus
        // only in an active window.
        dialog->activateWindow();
        (void)QTest::qWaitForWindowActive(dialog.get());
        return *dialog;
    }
    QString path(const char* rel) const { return home.path() + QString::fromUtf8(rel); }
    // The launcher in the recent folder is named after the program file, tsumugi, and not after
    // the name typed in the dialog.
    QString recentLauncher() const { return path("/data/tsumugi/recent/tsumugi.desktop"); }
    void expectMessage(const QString& text, MsgIcon icon, const QString& title) {
        // Exactly one box since the start or the last boxes.clear(). A test that expects a second
        // message must clear in between.
        ASSERT_EQ(boxes.shown().size(), 1);
        EXPECT_EQ(boxes.last().text, text);
        EXPECT_EQ(boxes.last().icon, icon);
        EXPECT_EQ(boxes.last().title, title);
        // The message text is left in the global gMsg as well as shown.
        EXPECT_EQ(gMsg, text);
    }
    // The full check after a success: message, launcher contents, file mode, both folders, trust,
    // dialog result and pointer. The target folder must hold nothing but the launcher, so a caller
    // cannot put other files there.
    void expectMadeAndClosed(const QString& launcher, const QString& name, const QString& place) {
        expectMessage(QStringLiteral("以下に、ショートカットを作成しました。") + kCrLf + kCrLf + QStringLiteral("・") + place,
                      MsgIcon::Information, QStringLiteral("ショートカット作成完了"));
        EXPECT_EQ(readLauncher(launcher).value(QStringLiteral("Name")), name);
        EXPECT_EQ(readLauncher(launcher).value(QStringLiteral("Type")), QStringLiteral("Application"));
        EXPECT_EQ(validatorComplaint(launcher), QString());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(launcher).constData(), &st), 0);
        // The mask drops the file type and keeps the permission bits with set-user-id,
        // set-group-id and sticky, so 0755 must match exactly.
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        EXPECT_FALSE(QFile::exists(recentLauncher()));
        // no temporary file left beside it or in the recent folder
        EXPECT_EQ(QDir(QFileInfo(launcher).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QFileInfo(launcher).fileName()});
        EXPECT_TRUE(QDir(QFileInfo(recentLauncher()).absolutePath())
                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                        .isEmpty());
        // Only the finished launcher is marked as trusted, once, and not the one in the recent
        // folder.
        EXPECT_EQ(recent.trusted, QStringList{launcher});
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        // One change to the hourglass and one back, nothing more.
        EXPECT_EQ(cursor.log(), (QStringList{QStringLiteral("wait"), QStringLiteral("default")}));
        // One box was shown, and the pointer was already back to normal by then.
        EXPECT_EQ(waitingAtBox, QList<bool>{false});
    }

    platform::testing::TemporaryHome home;
    QString program;
    ScriptedMessageBoxes boxes;
    RecordingCursor cursor;
    ScriptedScreen screen;
    // Near midnight: only elapsed time may count. 250 ms a read keeps the wait short.
    ScriptedClock clock{86'399'000, 250};
    ScriptedRecentDocs recent;
    ScriptedChoosers choosers;
    QList<bool> waitingAtBox;
    std::unique_ptr<frmShortcut> dialog;
};

TEST_F(ShortcutTest, LaidOutCentredWithTheDesktopRowAndTheDefaultName) {
    frmShortcut& d = open();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Tsumugi ショートカット作成"));
    EXPECT_EQ(d.size(), QSize(349, 222));  // 5235 × 3330 twips at 15 a pixel
    // Centred by its outer size: with the frame the window system put around it.
    const QSize outer = d.frameGeometry().size();
    // The same integer steps as a calculation in twips: the free space times 15, halved, then back
    // to pixels. For an outer width of 349 that is 931 * 15 = 13965, halved 6982, and 465 pixels.
    EXPECT_EQ(d.pos(), QPoint((1280 - outer.width()) * 15 / 2 / 15, (1024 - outer.height()) * 15 / 2 / 15));
    EXPECT_EQ(d.txtShortcutName->text(), QStringLiteral("Tsumugi"));
    // the name box has the focus, and got it as any box does: its text selected
    EXPECT_EQ(QApplication::focusWidget(), d.txtShortcutName);
    EXPECT_EQ(d.txtShortcutName->selectedText(), QStringLiteral("Tsumugi"));
    EXPECT_EQ(d.lblShorcutName->text(), QStringLiteral("ショートカットの名前"));
    EXPECT_EQ(d.fraShortcut->title(), QStringLiteral("作成する場所"));
    EXPECT_EQ(d.optShortcut[1]->text(), QStringLiteral("右クリックメニューの《送る》"));
    // 1860, 2880, 1635 and 315 twips, each divided by 15.
    EXPECT_EQ(d.cmdMakeShortcut->geometry(), QRect(124, 192, 109, 21));
    // 540, 1740, 3735 and 270 twips divided by 15, counted from the frame's corner and not the
    // dialog's.
    EXPECT_EQ(d.txtShortcut[3]->geometry(), QRect(36, 116, 249, 18));  // inside the frame
    EXPECT_TRUE(d.optShortcut[0]->isChecked());
    for (int i : {2, 3}) {
        EXPECT_FALSE(d.txtShortcut[i]->isEnabled());
        EXPECT_FALSE(d.cmdShortcut[i]->isEnabled());
        // A disabled box is painted with the palette's Disabled group, so that is the group asked
        // for.
        EXPECT_EQ(d.txtShortcut[i]->palette().color(QPalette::Disabled, QPalette::Base), kGrey);
        EXPECT_TRUE(d.txtShortcut[i]->text().isEmpty());
    }
    EXPECT_EQ(d.cmdClose->toolTip(), QStringLiteral("ショートカット作成ダイアログを閉じます"));
}

TEST_F(ShortcutTest, RowRulesEnableOnlyTheChosenBrowseRow) {
    frmShortcut& d = open();
    const QColor window = QApplication::palette().color(QPalette::Active, QPalette::Base);
    // A row counts as enabled only when its box and its browse button both are.
    auto state = [&](int i) { return d.txtShortcut[i]->isEnabled() && d.cmdShortcut[i]->isEnabled(); };
    // Reads the Active group whether or not the box is enabled, so the grey must have been set
    // there as well.
    auto colour = [&](int i) { return d.txtShortcut[i]->palette().color(QPalette::Active, QPalette::Base); };
    // Put in while the row is still disabled, to see at the end that no change of row clears it.
    d.txtShortcut[2]->setText(QStringLiteral("kept"));
    d.optShortcut[1]->click();
    d.optShortcut[3]->click();
    EXPECT_FALSE(state(2));
    EXPECT_EQ(colour(2), kGrey);
    EXPECT_TRUE(state(3));
    EXPECT_EQ(colour(3), window);
    // The direct change from row 3 to row 2, where one click has to enable a row and disable the
    // other.
    d.optShortcut[2]->click();
    EXPECT_TRUE(state(2));
    EXPECT_EQ(colour(2), window);
    EXPECT_FALSE(state(3));
    EXPECT_EQ(colour(3), kGrey);
    d.optShortcut[0]->click();
    EXPECT_FALSE(state(2));
    EXPECT_FALSE(state(3));
    EXPECT_EQ(colour(2), kGrey);
    EXPECT_EQ(colour(3), kGrey);
    EXPECT_EQ(d.txtShortcut[2]->text(), QStringLiteral("kept"));
}

TEST_F(ShortcutTest, BrowseButtonsRootedAtTheMenuOrNowhere) {
    frmShortcut& d = open();
    d.optShortcut[2]->click();
    // One answer is laid in for the first browse click. The second click finds none and counts as
    // cancelled.
    choosers.answer(path("/data/applications/Tools"));
    d.cmdShortcut[2]->click();
    EXPECT_EQ(d.txtShortcut[2]->text(), path("/data/applications/Tools"));
    EXPECT_EQ(d.focusWidget(), d.txtShortcut[2]);
    // The cursor at the end and no selection: browsing has its own way of giving the focus, which
    // must win over the select-all that the box does on other focus changes.
    EXPECT_EQ(d.txtShortcut[2]->cursorPosition(), d.txtShortcut[2]->text().size());
    EXPECT_FALSE(d.txtShortcut[2]->hasSelectedText());
    d.optShortcut[3]->click();
    d.txtShortcut[3]->setText(QStringLiteral("/kept"));
    d.cmdShortcut[3]->click();  // cancelled
    EXPECT_EQ(d.txtShortcut[3]->text(), QStringLiteral("/kept"));
    // The box gets the focus after a cancelled browse too.
    EXPECT_EQ(d.focusWidget(), d.txtShortcut[3]);
    ASSERT_EQ(choosers.folderRequests().size(), 2);
    // The title contains the caption of the chosen option, which is why the two requests differ.
    EXPECT_EQ(choosers.folderRequests()[0].title, QStringLiteral("ショートカットを作成するプログラムメニューを指定してください"));
    EXPECT_EQ(choosers.folderRequests()[0].rootFolder, path("/data/applications"));
    EXPECT_EQ(choosers.folderRequests()[0].owner, &d);
    EXPECT_EQ(choosers.folderRequests()[1].title, QStringLiteral("ショートカットを作成する任意のフォルダを指定してください"));
    // Row 3 may go anywhere, so no root is passed on, while row 2 is held to the applications
    // folder.
    EXPECT_TRUE(choosers.folderRequests()[1].rootFolder.isEmpty());
}

TEST_F(ShortcutTest, NameBoxSelectsAllOnFocus) {
    frmShortcut& d = open();
    // The name box has the focus from the start, and setting it again would change nothing. It has
    // to lose the focus first.
    d.cmdClose->setFocus();
    d.txtShortcutName->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(d.txtShortcutName->selectedText(), QStringLiteral("Tsumugi"));
}

TEST_F(ShortcutTest, DesktopRow) {
    frmShortcut& d = open();
    d.cmdMakeShortcut->click();
    expectMadeAndClosed(path("/Desktop/Tsumugi.desktop"), QStringLiteral("Tsumugi"), QStringLiteral("「デスクトップ」"));
    // The program is registered once, by its full path.
    EXPECT_EQ(recent.added, QStringList{program});
}

TEST_F(ShortcutTest, SendToRowReplacesALauncherOfTheSameName) {
    const QString launcher = path("/data/Thunar/sendto/ISH に変換.desktop");
    QDir().mkpath(path("/data/Thunar/sendto"));
    QFile old(launcher);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old file has no Type key, so the check for Type in expectMadeAndClosed would fail if its
    // contents had survived.
    old.write("[Desktop Entry]\nName=old\n");
    old.close();
    frmShortcut& d = open();
    d.txtShortcutName->setText(QStringLiteral("ISH に変換"));
    d.optShortcut[1]->click();
    d.cmdMakeShortcut->click();
    expectMadeAndClosed(launcher, QStringLiteral("ISH に変換"), QStringLiteral("右クリックの「送る」"));
    // Counted from the end, since the program path holds a blank of its own. The last piece must
    // be %F, the place for the files sent to the launcher.
    EXPECT_EQ(readLauncher(launcher).value(QStringLiteral("Exec")).section(QLatin1Char(' '), -1),
              QStringLiteral("%F"));
}

TEST_F(ShortcutTest, MenuAndAnyFolderRowsWithAndWithoutTheSeparator) {
    for (int row : {2, 3}) {
        // Row 2 gets its folder without a closing separator and row 3 with one, so both forms go
        // through the same checks.
        const QString folder = path(row == 2 ? "/data/applications/Tools" : "/any/where/");
        QDir().mkpath(folder);
        frmShortcut& d = open();
        d.optShortcut[row]->click();
        d.txtShortcut[row]->setText(folder);
        // The second pass would otherwise still count the box of the first.
        boxes.clear();
        d.cmdMakeShortcut->click();
        // cleanPath drops the closing separator, so "/any/where/" gives
        // "/any/where/Tsumugi.desktop" without a double slash.
        const QString launcher = QDir::cleanPath(folder) + QStringLiteral("/Tsumugi.desktop");
        ASSERT_EQ(boxes.shown().size(), 1) << row;
        // The message repeats the folder as typed, with or without its separator.
        EXPECT_EQ(boxes.last().text,
                  QStringLiteral("以下に、ショートカットを作成しました。") + kCrLf + kCrLf + QStringLiteral("・") + folder);
        EXPECT_TRUE(QFile::exists(launcher)) << row;
        EXPECT_FALSE(d.isVisible());
    }
}

TEST_F(ShortcutTest, NameOfBlanksOnlyIsAName) {
    frmShortcut& d = open();
    d.txtShortcutName->setText(QStringLiteral("   "));
    d.cmdMakeShortcut->click();
    const QString launcher = path("/Desktop/   .desktop");
    // The three blanks must survive both as the file name and as the Name value, where a reader
    // would trim them if they were not escaped.
    expectMadeAndClosed(launcher, QStringLiteral("   "), QStringLiteral("「デスクトップ」"));
}

TEST_F(ShortcutTest, LongestNameAFileNameCanHoldIsMadeOneByteMoreIsRefused) {
    // 247 bytes and ".desktop" make the 255 bytes a file name can hold.
    const QString longest = QString(82, QChar(0x3042)) + QStringLiteral("a");
    ASSERT_EQ(longest.toUtf8().size() + 8, 255);
    frmShortcut& d = open();
    d.txtShortcutName->setText(longest);
    d.cmdMakeShortcut->click();
    expectMadeAndClosed(path("/Desktop/") + longest + QStringLiteral(".desktop"), longest,
                        QStringLiteral("「デスクトップ」"));

    boxes.clear();
    frmShortcut& again = open();
    // Now 248 + 8 = 256 bytes, one above the limit, so making the launcher file fails after the
    // wait.
    again.txtShortcutName->setText(longest + QStringLiteral("a"));
    again.cmdMakeShortcut->click();
    ASSERT_EQ(boxes.shown().size(), 1);
    // Only the fixed beginning is compared; the error number and text behind it are left open.
    EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("ショートカット作成中にエラーが発生しました。") + kCrLf + kCrLf +
                                             QStringLiteral("> ｴﾗｰｺｰﾄﾞ(")));
    EXPECT_TRUE(again.isVisible());
    // The recent launcher is deleted as the last step, so it is still there when an earlier one
    // fails.
    EXPECT_TRUE(QFile::exists(recentLauncher()));
}

TEST_F(ShortcutTest, NameIsTakenLiterallyNotAsAPattern) {
    QDir().mkpath(path("/Desktop"));
    // As a pattern, "T?" would match this file, and replacing an old launcher would delete it.
    QFile other(path("/Desktop/Tx.desktop"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("other");
    other.close();
    frmShortcut& d = open();
    d.txtShortcutName->setText(QStringLiteral("T?"));
    d.cmdMakeShortcut->click();
    EXPECT_TRUE(QFile::exists(path("/Desktop/T?.desktop")));
    QFile check(path("/Desktop/Tx.desktop"));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    // The contents are compared too, as a file that was overwritten would still exist.
    EXPECT_EQ(check.readAll(), QByteArray("other"));
}

TEST_F(ShortcutTest, EmptyNameIsRefusedBeforeAnything) {
    frmShortcut& d = open();
    d.txtShortcutName->clear();
    // The focus is moved away, so that finding it in the name box later proves the dialog put it
    // there. click() does not move the focus itself.
    d.cmdClose->setFocus();
    d.cmdMakeShortcut->click();
    expectMessage(QStringLiteral("ショートカットの名前が指定されていません。"), MsgIcon::Warning,
                  QStringLiteral("ショートカット名指定なし"));
    EXPECT_EQ(d.focusWidget(), d.txtShortcutName);
    EXPECT_TRUE(recent.added.isEmpty());
    // An empty log shows that the check comes before the hourglass and so before the wait.
    EXPECT_TRUE(cursor.log().isEmpty());
    EXPECT_TRUE(d.isVisible());
}

TEST_F(ShortcutTest, MissingRecentFolder) {
    // With a plain file in the place of the data folder, the recent folder beneath it can be
    // neither found nor made.
    QFile blocker(path("/data"));  // a file where the data folder would be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    frmShortcut& d = open();
    d.cmdMakeShortcut->click();
    expectMessage(QStringLiteral("最近使ったファイル用フォルダがありません。"), MsgIcon::Error,
                  QStringLiteral("Recent Folder Error"));
    // Without a recent folder the program is not registered at all.
    EXPECT_TRUE(recent.added.isEmpty());
    EXPECT_TRUE(d.isVisible());
}

TEST_F(ShortcutTest, EmptyTargetFolder) {
    const QString empty = QStringLiteral("ショートカットを作成する場所が指定されていません。");
    // row 2 with nothing in its box: the focus goes to the box
    frmShortcut& d = open();
    d.optShortcut[2]->click();
    d.cmdClose->setFocus();
    d.cmdMakeShortcut->click();
    expectMessage(empty, MsgIcon::Warning, kErrorTitle);
    EXPECT_EQ(d.focusWidget(), d.txtShortcut[2]);
    EXPECT_TRUE(d.isVisible());
    // row 0 whose desktop cannot be made: the same message, the focus stays
    boxes.clear();
    QFile blocker(path("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The desktop is set to lie below a plain file, so it cannot be created and the place comes
    // back empty.
    home.environment().set("XDG_DESKTOP_DIR", path("/blocked/Desktop").toUtf8());
    d.optShortcut[0]->click();
    d.cmdClose->setFocus();
    d.cmdMakeShortcut->click();
    expectMessage(empty, MsgIcon::Warning, kErrorTitle);
    // Row 0 has no box to correct, so the focus stays on the button it was put on.
    EXPECT_EQ(d.focusWidget(), d.cmdClose);
    // Holds for both attempts: no target, no entry in the recent documents and no wait.
    EXPECT_TRUE(recent.added.isEmpty());
}

TEST_F(ShortcutTest, MissingTargetFolderIsNamedWithItsSeparator) {
    frmShortcut& d = open();
    d.optShortcut[3]->click();
    d.txtShortcut[3]->setText(path("/nowhere"));
    d.cmdMakeShortcut->click();
    // The path was typed without a closing separator and is shown with one, in the form that was
    // looked up.
    expectMessage(QStringLiteral("指定されたショートカットを作成する場所は存在しません。") + kCrLf + kCrLf +
                      QStringLiteral("[") + path("/nowhere/") + QStringLiteral("]"),
                  MsgIcon::Warning, kErrorTitle);
    EXPECT_EQ(d.focusWidget(), d.txtShortcut[3]);
    EXPECT_TRUE(recent.added.isEmpty());
}

TEST_F(ShortcutTest, RecentLauncherMissingAfterTheWait) {
    recent.onAdd = [](const QString&) {};  // the launcher never comes
    frmShortcut& d = open();
    d.cmdMakeShortcut->click();
    expectMessage(QStringLiteral("ショートカットが作成できませんでした。"), MsgIcon::Warning, kErrorTitle);
    EXPECT_EQ(cursor.log(), (QStringList{QStringLiteral("wait"), QStringLiteral("default")}));
    // Unlike a trapped error, this outcome has the pointer back to normal before the message.
    EXPECT_EQ(waitingAtBox, QList<bool>{false});
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(QFile::exists(path("/Desktop/Tsumugi.desktop")));
}

TEST_F(ShortcutTest, TrappedErrorKeepsTheRecentLauncherAndTheDialog) {
    // A folder in the way of the new launcher: the copy cannot replace it.
    QDir().mkpath(path("/Desktop/Tsumugi.desktop"));
    frmShortcut& d = open();
    d.cmdMakeShortcut->click();
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("ショートカット作成中にエラーが発生しました。") + kCrLf + kCrLf +
                                             QStringLiteral("> ｴﾗｰｺｰﾄﾞ(")))
        << boxes.last().text.toStdString();
    EXPECT_EQ(boxes.last().icon, MsgIcon::Error);
    EXPECT_EQ(boxes.last().title, kErrorTitle);
    EXPECT_EQ(waitingAtBox, QList<bool>{true});  // the message first, then the pointer
    EXPECT_FALSE(cursor.waiting());
    EXPECT_TRUE(QFile::exists(recentLauncher()));
    EXPECT_TRUE(d.isVisible());
    // The exception left the making halfway, and the dialog must still take the next click.
    EXPECT_FALSE(d.busy());
}

TEST_F(ShortcutTest, NameWithASeparatorCannotLeaveTheFolder) {
    // The folder exists, so writing sub/x.desktop would succeed if the name were simply joined on.
    // The refusal can only come from the check for a separator.
    QDir().mkpath(path("/Desktop/sub"));
    frmShortcut& d = open();
    d.txtShortcutName->setText(QStringLiteral("sub/x"));
    d.cmdMakeShortcut->click();
    ASSERT_EQ(boxes.shown().size(), 1);
    // 75 is the number of the path and file access error that the dialog itself raises here.
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("> ｴﾗｰｺｰﾄﾞ(75)")));
    EXPECT_FALSE(QFile::exists(path("/Desktop/sub/x.desktop")));
    EXPECT_FALSE(cursor.waiting());
}

// The launcher written "by the shell" a little later, through the event queue:
// it is found only if the dialog handled events while waiting, and only if it
// was written before the three seconds were over.
class ShortcutWait : public ShortcutTest {
protected:
    // With 250 ms a read, the launcher is queued at the first read that is afterMs or more past
    // the first read after the registration.
    void writeLateAt(qint64 afterMs) {
        recent.onAdd = [this, afterMs](const QString& programPath) {
            // start lives in the lambda and is kept between calls, which needs mutable; -1 means
            // that no read has come yet.
            clock.onRead = [this, afterMs, programPath, start = qint64(-1)](qint64 now) mutable {
                if (start < 0) start = now;
                // scheduled keeps the later reads, which also meet the time condition, from
                // queuing the launcher again.
                if (now - start >= afterMs && !scheduled) {
                    scheduled = true;
                    // Queued and not called directly, so the file appears only if the waiting
                    // dialog runs its event loop.
                    QTimer::singleShot(0, [this, programPath] { recent.addForReal(programPath); });
                }
            };
        };
    }
    bool scheduled = false;
};

TEST_F(ShortcutWait, LauncherWrittenDuringTheWaitIsFound) {
    // 2750 is the last reading below 3000: the loop body runs once more, delivers the timer and
    // the file is there for the check.
    writeLateAt(2750);
    frmShortcut& d = open();
    d.cmdMakeShortcut->click();
    EXPECT_TRUE(QFile::exists(path("/Desktop/Tsumugi.desktop")));
    EXPECT_FALSE(d.isVisible());
    // about 3000 / 250 reads, not more: the wait ended on time
    EXPECT_LE(clock.reads(), 3000 / 250 + 3);
}

TEST_F(ShortcutWait, WaitEndsAfterThreeSeconds) {
    // The reading of 3000 ends the loop, so the one of 3250 is not reached during the wait and the
    // launcher is never queued.
    writeLateAt(3250);
    frmShortcut& d = open();
    d.cmdMakeShortcut->click();
    expectMessage(QStringLiteral("ショートカットが作成できませんでした。"), MsgIcon::Warning, kErrorTitle);
    EXPECT_FALSE(QFile::exists(path("/Desktop/Tsumugi.desktop")));
    EXPECT_TRUE(d.isVisible());
}

TEST_F(ShortcutWait, DialogStaysResponsiveAndOpenDuringTheWait) {
    int handled = 0;
    bool visibleDuringWait = false;
    frmShortcut& d = open();
    clock.onRead = [&](qint64) {
        // The hook is called on each read; only the fourth one, well inside the wait, queues the
        // clicks.
        if (clock.reads() != 4) return;
        // clicks and a close while waiting: handled, but nothing closes or starts again
        QTimer::singleShot(0, &d, [&] {
            // Counted to show that the block ran at all. Without that, the checks on an
            // undisturbed dialog would prove nothing.
            ++handled;
            d.cmdClose->click();
            d.cmdMakeShortcut->click();
            // The close button, a second make click, a window close and Esc each take another way
            // into the dialog, and each has to be turned away by its own busy test.
            d.close();
            QTest::keyClick(&d, Qt::Key_Escape);
            d.repaint();
            // Noted on the spot, because after a successful run the dialog is closed and no longer
            // busy.
            visibleDuringWait = d.isVisible() && d.busy();
        });
    };
    // Returns only when the making is finished, wait and message included, so the results can be
    // checked right after it.
    d.cmdMakeShortcut->click();
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(visibleDuringWait);
    // A second registration would mean that the click during the wait had started another run.
    EXPECT_EQ(recent.added.size(), 1);
    expectMadeAndClosed(path("/Desktop/Tsumugi.desktop"), QStringLiteral("Tsumugi"), QStringLiteral("「デスクトップ」"));
}

TEST_F(ShortcutTest, LauncherStartsTheProgramWithTheFilesGivenToIt) {
    QPixmap pix(32, 32);
    pix.fill(Qt::blue);
    // The icon belongs to the whole application; the launcher's icon file is expected to be made
    // from it, which the size of 32 by 32 checks below.
    QApplication::setWindowIcon(QIcon(pix));
    frmShortcut& d = open();
    d.cmdMakeShortcut->click();
    // Taken back before the first check, so that it does not carry over into other tests.
    QApplication::setWindowIcon(QIcon());
    const auto keys = readLauncher(path("/Desktop/Tsumugi.desktop"));
    // The program path has a blank in it and must still come out as one argument, with %F as the
    // second.
    EXPECT_EQ(execArguments(keys.value(QStringLiteral("Exec"))), (QStringList{program, QStringLiteral("%F")}));
    EXPECT_EQ(keys.value(QStringLiteral("Terminal")), QStringLiteral("false"));
    const QString icon = keys.value(QStringLiteral("Icon"));
    EXPECT_FALSE(icon.isEmpty());
    EXPECT_EQ(icon, path("/data/tsumugi/tsumugi.png"));
    EXPECT_EQ(QImage(icon).size(), QSize(32, 32));
}

// Installed (bin/tsumugi beside share/applications/<id>.desktop), the launcher
// names the program as the menu entry does and the theme's icon; a program
// the search path finds elsewhere, or not at all, keeps its full path.
TEST_F(ShortcutTest, AnInstalledProgramIsNamedAsItsMenuEntryNamesIt) {
    const QString prefix = home.path() + QStringLiteral("/usr");
    const QString installed = prefix + QStringLiteral("/bin/tsumugi");
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")) &&
                QDir().mkpath(prefix + QStringLiteral("/share/applications")));
    // Both files stay empty: what counts for an installed program is that the menu entry lies in
    // share/applications beside bin.
    for (const QString& file : {installed, prefix + QStringLiteral("/share/applications/") + platform::kDesktopId +
                                               QStringLiteral(".desktop")}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A search along PATH takes only executable files, and a newly created file is not one.
    QFile::setPermissions(installed, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    platform::setProgramFilePath(installed);

    struct Row { QString path; QStringList exec; };
    // In the first row the search path leads to the installed program, so the bare name is enough.
    // In the second it does not, and the launcher has to give the full path.
    const Row rows[] = {
        {prefix + QStringLiteral("/bin:/usr/bin:/bin"), {QStringLiteral("tsumugi"), QStringLiteral("%F")}},
        {QStringLiteral("/usr/bin:/bin"), {installed, QStringLiteral("%F")}},
    };
    for (const Row& row : rows) {
        home.environment().set("PATH", row.path.toLocal8Bit());
        // The second pass makes its launcher over the one from the first, since both go to the
        // desktop under the same name.
        frmShortcut& d = open();
        d.cmdMakeShortcut->click();
        const auto keys = readLauncher(path("/Desktop/Tsumugi.desktop"));
        EXPECT_EQ(execArguments(keys.value(QStringLiteral("Exec"))), row.exec) << row.path.toStdString();
        // The theme's icon is expected in both rows, as the icon depends on the installation and
        // not on the search path.
        EXPECT_EQ(keys.value(QStringLiteral("Icon")), platform::kDesktopId);
        EXPECT_EQ(validatorComplaint(path("/Desktop/Tsumugi.desktop")), QString());
        boxes.clear();
    }
    EXPECT_FALSE(QFile::exists(path("/data/tsumugi/tsumugi.png"))) << "an icon file was written for an installed program";
}

TEST(LauncherText, ExecQuotingOfAwkwardPaths) {
    // Each path holds characters that mean something in an Exec line or to a shell: blank, quote,
    // dollar, backquote, backslash and percent. The last one checks that text outside ASCII passes
    // unchanged.
    const QString paths[] = {QStringLiteral("/opt/my apps/tsumugi"), QStringLiteral("/opt/a\"b/$HOME/`x`/tsumugi"),
                             QStringLiteral("/opt/back\\slash/100%/tsumugi"), QStringLiteral("/opt/日本語/tsumugi")};
    for (const QString& p : paths) {
        const QString exec = platform::desktopExecArgument(p);
        // what a reader does: string unescape first, then the quoting rule
        QString unescaped;
        for (qsizetype i = 0; i < exec.size(); ++i) {
            // Folds each pair of backslashes into one, the string level alone. The backslashes
            // that remain belong to the quoting and are resolved by execArguments.
            if (exec[i] == QLatin1Char('\\') && i + 1 < exec.size() && exec[i + 1] == QLatin1Char('\\')) ++i;
            unescaped += exec[i];
        }
        QStringList args = execArguments(unescaped);
        ASSERT_EQ(args.size(), 1) << p.toStdString();
        // A single percent sign begins a field code such as %F, so a literal one is written twice:
        // 100% is stored as 100%%.
        EXPECT_EQ(args[0].replace(QStringLiteral("%%"), QStringLiteral("%")), p);
    }
    EXPECT_EQ(platform::desktopExecArgument(QStringLiteral("/opt/my apps/tsumugi")),
              QStringLiteral("\"/opt/my apps/tsumugi\""));
    // One backslash becomes four in the file: the quoting doubles it, and the string escape
    // doubles both again.
    EXPECT_EQ(platform::desktopExecArgument(QStringLiteral("/a\\b")), QStringLiteral("\"/a\\\\\\\\b\""));
    EXPECT_EQ(platform::desktopExecArgument(QStringLiteral("/50%")), QStringLiteral("\"/50%%\""));
}

TEST(LauncherText, StringValuesKeepTheirBlanks) {
    EXPECT_EQ(platform::desktopStringValue(QStringLiteral("   ")), QStringLiteral("\\s\\s\\s"));
    // Only the blanks at the ends are escaped, where a reader would trim them. The one in the
    // middle stays as it is.
    EXPECT_EQ(platform::desktopStringValue(QStringLiteral(" a b ")), QStringLiteral("\\sa b\\s"));
    EXPECT_EQ(platform::desktopStringValue(QStringLiteral("a\\b")), QStringLiteral("a\\\\b"));
}

TEST(LauncherText, IsAValidDesktopEntry) {
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // Reported as skipped and not as passed, so it shows that the entry was not validated on this
    // machine.
    if (validator.isEmpty()) GTEST_SKIP() << "desktop-file-validate not installed";
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/t.desktop");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(platform::launcherText(QStringLiteral("/opt/my apps/tsumugi"), QStringLiteral("Tsumugi"),
                                     QStringLiteral("application-x-executable")));
    // Writes out what is still buffered; the validator is another process and sees only what has
    // reached the file.
    out.close();
    QProcess p;
    p.start(validator, {file});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
}

}  // namespace
