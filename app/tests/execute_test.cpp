// The execute button: its checks and questions in order, folders made level by
// level, focus, and nothing run unless every check passed.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include "app/testing/MainFormView.h"
#include "library/IshRun.h"
#include "library/testing/ScriptedIshLibrary.h"
#include "platform/testing/QtPrinters.h"
#include "platform/FileSystem.h"
#include "platform/PlatformError.h"
#include "app/testing/MainFormHarness.h"

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;
using platform::PlatformError;

namespace {

// The real file system, with every test and every folder made recorded, and
// failures to order.
class RecordingFileSystem : public platform::FileSystem {
public:
    // Puts itself in place of the program's file system for as long as it lives. The destructor
    // takes it out again, so no pointer to a dead object stays behind for the next test.
    RecordingFileSystem() { platform::setFileSystem(this); }
    ~RecordingFileSystem() override { platform::setFileSystem(nullptr); }

    QString failMake;     // making this folder raises 70
    QString raiseOnTest;  // testing this path raises 75
    // Mutable because the two test methods are const and still have to write to it. One list for
    // all three kinds of entry keeps their order relative to each other.
    mutable QStringList log;

    // The entry is written before the error is raised, so a test that fails still shows in the
    // log. Otherwise the real file system gives the answer.
    bool fileExists(const QString& path) const override {
        log << QStringLiteral("file:") + path;
        raiseIfAsked(path);
        return FileSystem::fileExists(path);
    }
    bool folderExists(const QString& path) const override {
        log << QStringLiteral("folder:") + path;
        raiseIfAsked(path);
        return FileSystem::folderExists(path);
    }
    // Logged before the throw as well, so the list holds attempts: a folder whose making fails is
    // its last entry, though it isn't on disk.
    void makeFolder(const QString& path) override {
        log << QStringLiteral("make:") + path;
        if (path == failMake) throw PlatformError(70, QString());
        FileSystem::makeFolder(path);
    }
    QStringList made() const { return entries(QStringLiteral("make:")); }
    // Picks the entries of one kind in the order they were logged and cuts the kind off: with
    // "make:" the entry "make:/a/b" gives "/a/b".
    QStringList entries(const QString& kind) const {
        QStringList out;
        for (const QString& e : log)
            if (e.startsWith(kind)) out << e.mid(kind.size());
        return out;
    }

private:
    // An empty raiseOnTest turns this off. The comparison is exact, so a path spelled in another
    // way, say with a slash at its end, does not raise.
    void raiseIfAsked(const QString& path) const {
        if (!raiseOnTest.isEmpty() && path == raiseOnTest) throw PlatformError(75, QString());
    }
};

const QString kInputCaption = QStringLiteral("ISHを作成するファイル");
const QString kOutputCaption = QStringLiteral("作成先フォルダ（省略可）");

// The window runs against a scripted library, which records each command line in ish.lines, and a
// real disk seen through the recording file system. The recorder is built after the window, so its
// log starts without whatever the window did while it was made, and it is destroyed before the
// window.
class ExecuteTest : public ::testing::Test {
protected:
    library::testing::ScriptedIshLibrary ish;
    app::testing::MainFormHarness h;
    RecordingFileSystem fs;
    QTemporaryDir dir;

    app::testing::MainFormView& f() { return h.form(); }
    QString at(const QString& relative) const { return dir.path() + QLatin1Char('/') + relative; }
    // Makes the parent folders and a four-byte file, and returns the full path. It uses Qt
    // directly and not the recorder, so files prepared during a test never show in the log.
    QString touch(const QString& relative) {
        const QString p = at(relative);
        QDir().mkpath(QFileInfo(p).path());
        QFile file(p);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("data");
        return p;
    }
    // Clicks the button with the answers to give, in order.
    void execute(std::initializer_list<MsgResult> answers = {}) {
        // Log and boxes start afresh with each click, but ish.lines does not. A test that counts
        // command lines over several successful clicks has to clear that list itself.
        fs.log.clear();
        h.boxes.clear();
        for (MsgResult a : answers) h.boxes.answer(a);
        f().cmdExcute->click();
        // Each queued answer must have been asked for, so the list passed in also fixes how many
        // questions the click puts.
        EXPECT_EQ(h.boxes.unanswered(), 0);
    }
    // Append on, with its file; create mode.
    void setAppend(const QString& path) {
        f().chkAppendFile->setChecked(true);
        f().txtAppendFile->setText(path);
    }
    QString lastText() const { return h.boxes.last().text; }
};

TEST_F(ExecuteTest, EmptyInputStopsBeforeAnyOtherTest) {
    // The output folder and the append file are wrong too. Only the message about the input may
    // appear, which shows that its check comes first and ends the click.
    f().txtOutputFolder->setText(at("missing"));
    setAppend(at("missing.ish"));
    // The focus is parked on another box so that its move to the input box can be seen.
    f().txtTitleLine->setFocus();
    execute();
    ASSERT_EQ(h.boxes.shown().size(), 1);
    EXPECT_EQ(lastText(), QStringLiteral("「ISHを作成するファイル」が指定されていません。"));
    EXPECT_EQ(h.boxes.last().title, QStringLiteral("「ISHを作成するファイル」エラー"));
    EXPECT_EQ(h.boxes.last().icon, MsgIcon::Warning);
    EXPECT_TRUE(f().txtInputFile->hasFocus());
    // An empty input is settled without touching the disk.
    EXPECT_TRUE(fs.log.isEmpty());
    EXPECT_TRUE(ish.calls.isEmpty());
}

TEST_F(ExecuteTest, InputMustBeAFileAndWildcardsMatch) {
    QDir().mkpath(at("folder"));
    touch("w/a.txt");
    struct Row { QString input; bool passes; };
    const Row rows[] = {
        {at("none.txt"), false},
        {at("folder"), false},  // a folder fails the file test
        {at("w/*.txt"), true},  // and goes to the library as typed
        {at("w/?.txt"), true},
        {at("w/*.doc"), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.input.toStdString());
        // Cleared for each row, or the line of an earlier row would be counted again.
        ish.lines.clear();
        f().txtInputFile->setText(r.input);
        f().txtTitleLine->setFocus();
        execute();
        // The first thing tested is the input exactly as typed, wildcards included.
        EXPECT_EQ(fs.log.first(), QStringLiteral("file:") + r.input);
        if (r.passes) {
            ASSERT_EQ(ish.lines.size(), 1);
            // With no output folder and no append file, the line is the input followed by the
            // window's default options.
            EXPECT_EQ(ish.lines[0], r.input + QStringLiteral(" /n /m /s7"));
            EXPECT_TRUE(f().txtTitleLine->hasFocus());  // a run does not move the focus
            continue;
        }
        ASSERT_EQ(h.boxes.shown().size(), 1);
        EXPECT_EQ(lastText(), QStringLiteral("「ISHを作成するファイル」") + r.input +
                                  QStringLiteral("が見つかりません。"));
        EXPECT_EQ(h.boxes.last().title, QStringLiteral("「ISHを作成するファイル」エラー"));
        EXPECT_EQ(h.boxes.last().icon, MsgIcon::Warning);
        EXPECT_TRUE(f().txtInputFile->hasFocus());
        EXPECT_TRUE(ish.lines.isEmpty());
    }
}

TEST_F(ExecuteTest, ClipboardPlaceholderTestsAndUsesTheTemporaryFile) {
    f().optSyori[1]->click();
    // The placeholder in the input box stands for the temporary file: the file test, the message
    // and the command line all carry the real path and never the label.
    f().txtInputFile->setText(f().mClipboardLabel);
    execute();
    EXPECT_EQ(fs.log.first(), QStringLiteral("file:") + f().mTempFile);
    EXPECT_EQ(lastText(), QStringLiteral("「ISH形式を含むファイル」") + f().mTempFile +
                              QStringLiteral("が見つかりません。"));
    EXPECT_EQ(h.boxes.last().title, QStringLiteral("「ISH形式を含むファイル」エラー"));

    QFile temp(f().mTempFile);
    // An empty file is enough, since the check asks only whether it exists.
    ASSERT_TRUE(temp.open(QIODevice::WriteOnly));
    temp.close();
    execute();
    // The list was not cleared between the two clicks, so a single entry also proves that the
    // first click ran nothing.
    EXPECT_EQ(ish.lines, QStringList{f().mTempFile + QStringLiteral(" /q")});
    EXPECT_TRUE(h.boxes.shown().isEmpty());  // no folder to name
}

TEST_F(ExecuteTest, MissingOutputFolderIsOfferedAndMadeLevelByLevel) {
    f().txtInputFile->setText(touch("in.txt"));
    const QString out = at("new/sub");
    f().txtOutputFolder->setText(out);

        // No stops the click: nothing is made, the library is not run, and the focus goes to the
        // box with the missing folder.
        execute({MsgResult::No});
    ASSERT_EQ(h.boxes.shown().size(), 1);
    const platform::MessageRequest& q = h.boxes.last();
    EXPECT_EQ(q.text, QStringLiteral("「作成先フォルダ（省略可）」") + out +
                          QStringLiteral("が見つかりません。\r\n\r\n新しく作成しますか？"));
    EXPECT_EQ(q.title, QStringLiteral("「作成先フォルダ（省略可）」確認"));
    EXPECT_EQ(q.icon, MsgIcon::Question);
    EXPECT_EQ(q.buttons, MsgButtons::YesNo);
    EXPECT_EQ(q.defaultButton, MsgResult::Yes);
    EXPECT_TRUE(f().txtOutputFolder->hasFocus());
    EXPECT_TRUE(fs.made().isEmpty());
    EXPECT_TRUE(ish.lines.isEmpty());

        execute({MsgResult::Yes});
    // Parents come first: new has to exist before new/sub can be made in it.
    EXPECT_EQ(fs.made(), (QStringList{at("new"), at("new/sub")}));
    EXPECT_TRUE(QFileInfo(out).isDir());
    EXPECT_EQ(ish.lines, QStringList{at("in.txt") + QStringLiteral(" /f=") + out + QStringLiteral(" /n /m /s7")});
    EXPECT_EQ(h.boxes.shown().size(), 2);  // the question and the success
    // The folder is shown as typed, with no slash added. When the folder comes from a file's path,
    // the message ends in a slash.
    EXPECT_TRUE(lastText().endsWith(QStringLiteral("\r\n\r\n") + out));
}

TEST_F(ExecuteTest, OutputFolderThatExistsOrNamesAFileIsNotMade) {
    f().txtInputFile->setText(touch("in.txt"));
    QDir().mkpath(at("out"));
    // a wildcard that matches a folder passes too, and goes to the library as typed
    for (const QString& out : {at("out"), at("out/"), touch("plain"), at("o?t"), at("ou*")}) {
        SCOPED_TRACE(out.toStdString());
        ish.lines.clear();
        f().txtOutputFolder->setText(out);
        execute();
        EXPECT_TRUE(fs.made().isEmpty());
        ASSERT_EQ(ish.lines.size(), 1);
        // The slash at the end and the wildcards stay as typed: no row is normalised or expanded
        // on its way into the command line.
        EXPECT_EQ(ish.lines[0], at("in.txt") + QStringLiteral(" /f=") + out + QStringLiteral(" /n /m /s7"));
        ASSERT_EQ(h.boxes.shown().size(), 1);
        EXPECT_EQ(h.boxes.last().icon, MsgIcon::Information);
    }
}

TEST_F(ExecuteTest, AppendFileOverridesTheOutputFolderAfterAQuestion) {
    f().txtInputFile->setText(touch("in.txt"));
    const QString out = at("never");
    f().txtOutputFolder->setText(out);
    setAppend(touch("all.ish"));

    f().txtTitleLine->setFocus();
        // No ends the click here.
        execute({MsgResult::No});
    ASSERT_EQ(h.boxes.shown().size(), 1);
    EXPECT_EQ(lastText(), QStringLiteral("追加ファイルが指定されているため、\r\n"
                                         "「作成先フォルダ（省略可）」は無視されます。\r\n\r\n"
                                         "処理を続けますか？"));
    EXPECT_EQ(h.boxes.last().title, QStringLiteral("「作成先フォルダ（省略可）」無視"));
    EXPECT_EQ(h.boxes.last().icon, MsgIcon::Question);
    EXPECT_EQ(h.boxes.last().defaultButton, MsgResult::Yes);
    EXPECT_TRUE(f().txtTitleLine->hasFocus());  // No leaves the focus where it was
    // Only the input had been tested when the question came, so it is put before any look at the
    // append file or the output folder.
    EXPECT_EQ(fs.log, QStringList{QStringLiteral("file:") + at("in.txt")});
    EXPECT_TRUE(ish.lines.isEmpty());

        execute({MsgResult::Yes});
    // The output folder is neither tested nor made, and still goes into the line.
    EXPECT_TRUE(fs.entries(QStringLiteral("folder:")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_EQ(ish.lines, QStringList{at("in.txt") + QStringLiteral(" /f=") + out +
                                     QStringLiteral(" /n /m /s7 /YA ") + at("all.ish")});
    // The message names the folder of the append file, since that is where the text went, and not
    // the ignored output folder.
    EXPECT_TRUE(lastText().endsWith(QStringLiteral("\r\n\r\n") + dir.path() + QLatin1Char('/')));
}

TEST_F(ExecuteTest, MissingAppendFileIsOfferedAndItsFoldersMade) {
    f().txtInputFile->setText(touch("in.txt"));
    // The spaces in the name are deliberate. The path comes last in the command line and goes
    // there without quotes.
    const QString append = at("A/B/all of it.ish");
    setAppend(append);

        execute({MsgResult::No});
    ASSERT_EQ(h.boxes.shown().size(), 1);
    EXPECT_EQ(lastText(), QStringLiteral("指定された追加ファイル ") + append +
                              QStringLiteral("が見つかりません。\r\n\r\n新しく作成しますか？"));
    EXPECT_EQ(h.boxes.last().title, QStringLiteral("追加ファイル確認"));
    EXPECT_EQ(h.boxes.last().icon, MsgIcon::Question);
    EXPECT_EQ(h.boxes.last().defaultButton, MsgResult::Yes);
    EXPECT_TRUE(f().txtAppendFile->hasFocus());
    EXPECT_TRUE(ish.lines.isEmpty());

        execute({MsgResult::Yes});
    // Only the folders above the file are made: for A/B/all of it.ish these are A and then A/B.
    EXPECT_EQ(fs.made(), (QStringList{at("A"), at("A/B")}));
    EXPECT_FALSE(QFileInfo::exists(append));  // the file is the library's to make
    EXPECT_EQ(ish.lines, QStringList{at("in.txt") + QStringLiteral(" /n /m /s7 /YA ") + append});
    EXPECT_TRUE(lastText().endsWith(QStringLiteral("\r\n\r\n") + at("A/B/")));

    // Its folder there now: after Yes nothing is made.
    ish.lines.clear();
        // The scripted library writes no file, so the append file is still missing and the
        // question comes up again.
        execute({MsgResult::Yes});
    EXPECT_TRUE(fs.made().isEmpty());
    EXPECT_EQ(ish.lines.size(), 1);
}

TEST_F(ExecuteTest, RestoreModeNeverTestsTheAppendFile) {
    // Set while the window is in create mode, then left behind by the switch. In restore mode the
    // path is neither tested nor put into the command line.
    setAppend(at("missing/all.ish"));
    f().optSyori[1]->click();
    f().txtInputFile->setText(touch("news.txt"));
    execute();
    EXPECT_EQ(fs.log, QStringList{QStringLiteral("file:") + at("news.txt")});
    EXPECT_EQ(ish.lines, QStringList{at("news.txt") + QStringLiteral(" /q")});
}

TEST_F(ExecuteTest, FailureToMakeAFolderNamesTheLevelAndReturnsTheFocus) {
    f().txtInputFile->setText(touch("in.txt"));
    struct Row { bool append; QString path; QString failing; };
    // The three rows fail at the first level, at the second level after the first was made, and at
    // the folder of an append file.
    const Row rows[] = {
        {false, at("new/sub"), at("new")},
        {false, at("made/sub"), at("made/sub")},
        {true, at("X/Y/all.ish"), at("X/Y")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path.toStdString());
        // Each row fills either the append file or the output folder and empties the other, so the
        // error and the focus can belong to one box only.
        f().chkAppendFile->setChecked(r.append);
        f().txtAppendFile->setText(r.append ? r.path : QString());
        f().txtOutputFolder->setText(r.append ? QString() : r.path);
        fs.failMake = r.failing;
                execute({MsgResult::Yes});
        ASSERT_EQ(h.boxes.shown().size(), 2);
        // The message names the level that failed, not the whole path typed: for new/sub with new
        // failing, it says new.
        EXPECT_EQ(lastText(), QStringLiteral("新しいフォルダ ") + r.failing +
                                  QStringLiteral("の作成に失敗しました。\r\n\r\n> ｴﾗｰｺｰﾄﾞ(70)") +
                                  PlatformError::describe(70));
        EXPECT_EQ(h.boxes.last().title, QStringLiteral("フォルダ作成エラー"));
        EXPECT_EQ(h.boxes.last().icon, MsgIcon::Error);
        // The failed attempt is the last one logged, so no deeper level is tried after it.
        EXPECT_EQ(fs.made().last(), r.failing);
        EXPECT_TRUE((r.append ? f().txtAppendFile : f().txtOutputFolder)->hasFocus());
        EXPECT_TRUE(ish.lines.isEmpty());
    }
    // Levels made before the failure stay.
    EXPECT_TRUE(QFileInfo(at("made")).isDir());
    EXPECT_TRUE(QFileInfo(at("X")).isDir());
}

TEST_F(ExecuteTest, TrappedErrorsAreWordedByTheStepInHand) {
    const QString input = touch("in.txt");
    struct Row { const char* step; QString out; QString append; QString raiseOn; QString text; };
    // The same error, 75, is raised at three different points. Only the first sentence of the
    // message changes with the step, and the code and its description follow in the same form. The
    // step name serves just to label a failing row.
    const Row rows[] = {
        {"ifn", QString(), QString(), input,
         QStringLiteral("「ISHを作成するファイル」") + input + QStringLiteral("が見つかりません。")},
        {"ofn", at("o"), QString(), at("o"),
         QStringLiteral("「作成先フォルダ（省略可）」") + at("o") + QStringLiteral("が見つかりません。")},
        {"afn", QString(), at("a.ish"), at("a.ish"),
         QStringLiteral("追加出力ファイル ") + at("a.ish") + QStringLiteral("が見つかりません。")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.step);
        f().txtInputFile->setText(input);
        f().txtOutputFolder->setText(r.out);
        f().chkAppendFile->setChecked(!r.append.isEmpty());
        f().txtAppendFile->setText(r.append);
        // Only this one path raises. Every check before it passes, so the click reaches the step
        // that the row is about.
        fs.raiseOnTest = r.raiseOn;
        execute();
        // One box and no question: an error raised by a test is reported at once and not treated
        // as a missing file or folder that could be made.
        ASSERT_EQ(h.boxes.shown().size(), 1);
        EXPECT_EQ(lastText(), r.text + QStringLiteral("\r\n\r\n> ｴﾗｰｺｰﾄﾞ(75)") + PlatformError::describe(75));
        EXPECT_EQ(h.boxes.last().title, QStringLiteral("実行時エラー"));
        EXPECT_EQ(h.boxes.last().icon, MsgIcon::Error);
        EXPECT_TRUE(ish.lines.isEmpty());
    }
}

TEST_F(ExecuteTest, MakeFolderPathNeverTestsOrMakesTheRoot) {
    // The root counts as there: the call succeeds without a single test or make.
    EXPECT_TRUE(library::MakeFolderPath(QStringLiteral("/")));
    EXPECT_TRUE(fs.log.isEmpty());

    const QString target = at("p/q");
    // The slash at the end adds no empty level: p and p/q are made, and nothing after them.
    EXPECT_TRUE(library::MakeFolderPath(target + QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(target).isDir());
    EXPECT_EQ(fs.made(), (QStringList{at("p"), target}));
    // Every level from the first below the root was tested, in order; none twice made.
    QStringList levels;
    // mid(1) drops the leading slash so that split() gives no empty first part. For /tmp/x/p/q the
    // levels are /tmp, /tmp/x, /tmp/x/p and /tmp/x/p/q. Since the whole list is compared, each
    // level must be tested exactly once.
    for (const QString& part : target.mid(1).split(QLatin1Char('/')))
        levels << (levels.isEmpty() ? QString() : levels.last()) + QLatin1Char('/') + part;
    EXPECT_EQ(fs.entries(QStringLiteral("folder:")), levels);
    EXPECT_TRUE(h.boxes.shown().isEmpty());

    fs.log.clear();
    EXPECT_TRUE(library::MakeFolderPath(target));  // all there: nothing made
    EXPECT_TRUE(fs.made().isEmpty());
}

TEST_F(ExecuteTest, CtrlERunsTheSameClick) {
    // This local hides the fixture's execute(), so nothing clears the boxes here. The count of one
    // below holds because the fixture is new for each test.
    QAction* execute = nullptr;
    for (QAction* a : f().findChildren<QAction*>())
        if (a->shortcut() == QKeySequence(QStringLiteral("Ctrl+E"))) execute = a;
    // ASSERT and not EXPECT: the pointer is used on the next line, so the test must end here if no
    // action has the shortcut.
    ASSERT_NE(execute, nullptr);
    execute->trigger();
    ASSERT_EQ(h.boxes.shown().size(), 1);
    EXPECT_EQ(lastText(), QStringLiteral("「ISHを作成するファイル」が指定されていません。"));
}

}  // namespace
