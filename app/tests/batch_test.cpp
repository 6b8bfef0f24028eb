// The passed-file batch with the real ISH library, in a temporary folder:
// planning, the question, the runs in order and the final message.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QUrl>

#include "library/IshLibrary.h"
#include "platform/AnsiCodec.h"
#include "library/testing/ScriptedIshLibrary.h"
#include "app/tests/MainFormFixture.h"

using platform::MsgIcon;
using platform::MsgResult;

namespace {

// Ends each path with a NUL, the last one too: two paths a and b become a, NUL, b, NUL. An empty
// list gives an empty text.
QString nulText(const QStringList& paths) {
    QString t;
    for (const QString& p : paths) t += p + QChar(u'\0');
    return t;
}

// The heading ends with a line break and the callers' lines begin with one, which makes the blank
// line above entry (1).
QString planText(const QString& lines) {
    return QStringLiteral("Tsumugi Ver1.10\r\n\r\n引き渡されたファイルに以下の処理を行います。\r\n") + lines;
}

// The folder is compared as shown in the message, so callers pass it with its trailing slash.
QString doneText(const QString& folder) {
    return QStringLiteral("Tsumugi Ver1.10\r\n\r\n処理が正常に終了しました。\r\n下記のフォルダを確認してください。\r\n\r\n") +
           folder;
}

// Each test starts with a loaded window and two empty temporary folders. The real library does the
// work unless a test puts a scripted one or another API in its place.
class BatchTest : public MainFormFixture {
protected:
    // Runs a batch, answering the plan question with `answer`.
    void batch(const QStringList& paths, MsgResult answer = MsgResult::Yes) {
        // Emptied first so that the indexes count from this batch: shown()[0] is the plan question
        // and shown()[1] the ending.
        boxes.clear();
        boxes.answer(answer);
        form->ProcessPassedFiles(static_cast<int>(paths.size()), nulText(paths));
    }
    // Sorted by name, so the result can be compared with a literal list. Subfolders and hidden
    // files are left out.
    QStringList filesIn(const QString& folder) const {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }
    // Restores an ISH file with the real library into a new folder and gives its files.
    QMap<QString, QByteArray> restoredFrom(const QString& ish) {
        // The folder goes away on return, so the restored files are read into memory before that.
        QTemporaryDir out;
        out.setAutoRemove(true);
        // Restored files land next to the ISH file, so a copy in an empty folder keeps them apart
        // from the originals. The .txt ending also means that the name does not give the content
        // away.
        const QString copy = out.filePath(QStringLiteral("in.txt"));
        EXPECT_TRUE(QFile::copy(ish, copy));
        // This replaces the recorded boxes, so a test has to check its own boxes before it calls
        // restoredFrom.
        batch({copy});
        // value(1) gives an empty text when there was no second box, so the check fails without
        // reading past the end.
        EXPECT_EQ(boxes.texts().value(1), doneText(out.path() + QStringLiteral("/")));
        QMap<QString, QByteArray> files;
        for (const QString& f : filesIn(out.path()))
            if (f != QStringLiteral("in.txt")) files[f] = readFile(out.filePath(f));
        // A QMap keeps its keys sorted, so tests compare keys() with names in alphabetical order,
        // not in archive order.
        return files;
    }
};

// A full round trip: the first file creates the archive and names it, the second is appended, and
// restoring gives both back byte for byte.
TEST_F(BatchTest, TwoPlainFilesMakeOneIshNextToTheFirst) {
    const QString memo = writeFile(QStringLiteral("memo.txt"), "a memo\r\nline two\r\n");
    // The length is given because the data starts with a NUL byte; without it the array would be
    // empty.
    const QString data = writeFile(QStringLiteral("data.bin"), QByteArray("\x00\x01\xfe\xff", 4));
    // The panel's own choices play no part.
    form->optOS[1]->setChecked(true);
    form->optMode[2]->setChecked(true);
    batch({memo, data});
    // ASSERT and not EXPECT, because the next lines index the list. On a failure the texts of the
    // boxes are printed, joined by a bar.
    ASSERT_EQ(boxes.shown().size(), 2) << boxes.texts().join(QLatin1Char('|')).toStdString();
    const auto& question = boxes.shown()[0];
    EXPECT_EQ(question.text, planText(QStringLiteral("\r\n(1) memo.txt\tISH作成(memo.ish)\r\n(2) data.bin\tISH追加")));
    EXPECT_EQ(question.title, QStringLiteral("Tsumugi ドラッグファイルの処理"));
    EXPECT_EQ(question.icon, MsgIcon::Question);
    EXPECT_EQ(question.buttons, platform::MsgButtons::YesNo);
    EXPECT_EQ(question.defaultButton, MsgResult::Yes);
    EXPECT_TRUE(question.systemModal);
    EXPECT_EQ(boxes.shown()[1].text, doneText(dir.path() + QStringLiteral("/")));
    EXPECT_EQ(boxes.shown()[1].title, QStringLiteral("Tsumugi 正常終了"));
    EXPECT_EQ(boxes.shown()[1].icon, MsgIcon::Information);
    // There is no data.ish: the second file went into memo.ish, and the two sources are still
    // there.
    EXPECT_EQ(filesIn(dir.path()), (QStringList{"data.bin", "memo.ish", "memo.txt"}));

    const auto restored = restoredFrom(path(QStringLiteral("memo.ish")));
    EXPECT_EQ(restored.keys(), (QStringList{"data.bin", "memo.txt"}));
    EXPECT_EQ(restored.value(QStringLiteral("memo.txt")), readFile(memo));
    EXPECT_EQ(restored.value(QStringLiteral("data.bin")), readFile(data));
}

// The archive is made by a batch of its own, then moved and renamed. The restored file has to take
// its name, note.txt, from inside the archive and not from a.ish, and has to land in the folder
// the archive was moved to.
TEST_F(BatchTest, OneIshFileIsRestored) {
    const QString note = writeFile(QStringLiteral("note.txt"), "restore me\n");
    batch({note});
    QDir(dir.path()).mkdir(QStringLiteral("in"));
    const QString ish = path(QStringLiteral("in/a.ish"));
    ASSERT_TRUE(QFile::rename(path(QStringLiteral("note.ish")), ish));

    batch({ish});
    ASSERT_EQ(boxes.shown().size(), 2) << boxes.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(boxes.shown()[0].text, planText(QStringLiteral("\r\n(1) a.ish\tISHから復元")));
    EXPECT_EQ(boxes.shown()[1].text, doneText(path(QStringLiteral("in/"))));
    EXPECT_EQ(readFile(path(QStringLiteral("in/note.txt"))), QByteArray("restore me\n"));
}

// Volume 3, for example, is read from the file ending in .i03. If the file cannot be opened, the
// check fails and the result is empty.
QByteArray volumeOfTheSet(int v) {
    QFile f(QStringLiteral(ISH_VECTORS_DIR "/encoded/rand64k.jis7.msdos.mv400.i0%1").arg(v));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// A set of four volumes, each in a file of its own (as saved from a board over four days).
TEST_F(BatchTest, ASetInSeparateFilesIsMadeAndWhatIsStillMissingIsNamed) {
    // A subfolder, so that the looks at the output see only the posts and what the batches make of
    // them.
    QDir(dir.path()).mkdir(QStringLiteral("in"));
    QStringList posts;
    // Volumes count from 1 and the list from 0: posts[2] and posts[0] are volumes 3 and 1.
    for (int v = 1; v <= 4; ++v)
        posts << writeFile(QStringLiteral("in/post%1.txt").arg(v), volumeOfTheSet(v));
    QFile whole(QStringLiteral(ISH_VECTORS_DIR "/inputs/rand64k.bin"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray data = whole.readAll();
    // Hidden files are listed too, so that a file holding an unfinished set is counted whatever
    // its name starts with. The filter drops the posts.
    const auto filesMade = [&] {
        return QDir(path(QStringLiteral("in"))).entryList(QDir::Files | QDir::Hidden, QDir::Name).filter(
            QStringLiteral("rand64k"));
    };

    // two of them: kept, and the message says what is still missing
    batch({posts[2], posts[0]});
    ASSERT_EQ(boxes.shown().size(), 2) << boxes.texts().join(QLatin1Char('|')).toStdString();
    // The plan keeps the order passed, post3 before post1, while the final message names the
    // volumes in number order.
    EXPECT_EQ(boxes.shown()[0].text,
              planText(QStringLiteral("\r\n(1) post3.txt\tISHから復元\r\n(2) post1.txt\tISHから復元")));
    EXPECT_EQ(boxes.shown()[1].text,
              doneText(path(QStringLiteral("in/"))) +
                  QStringLiteral("\r\n\r\n分割されたファイルで、まだそろっていない巻があります。\r\n"
                                 "rand64k.bin: 全4巻のうち第1, 3巻を保存しました。第2, 4巻がまだありません\r\n"
                                 "残りの巻を含むファイルを復元すると、ファイルが作成されます。"));
    EXPECT_EQ(boxes.shown()[1].icon, MsgIcon::Information);
    // One file carries the two volumes over to the next batch, and it does not yet have the final
    // name.
    EXPECT_EQ(filesMade().size(), 1);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("in/rand64k.bin"))));

    // the other two: the file, and the plain ending
    batch({posts[3], posts[1]});
    ASSERT_EQ(boxes.shown().size(), 2) << boxes.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(boxes.shown()[1].text, doneText(path(QStringLiteral("in/"))));
    // The file that held the first two volumes is gone; only the finished one is left.
    EXPECT_EQ(filesMade(), QStringList{QStringLiteral("rand64k.bin")});
    EXPECT_EQ(readFile(path(QStringLiteral("in/rand64k.bin"))), data);

    // all four at once, in any order: the file again, nothing else
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("in/rand64k.bin"))));
    batch({posts[1], posts[3], posts[0], posts[2]});
    ASSERT_EQ(boxes.shown().size(), 2) << boxes.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(boxes.shown()[1].text, doneText(path(QStringLiteral("in/"))));
    EXPECT_EQ(filesMade(), QStringList{QStringLiteral("rand64k.bin")});
    EXPECT_EQ(readFile(path(QStringLiteral("in/rand64k.bin"))), data);
}

// A restore between two plain files must not break the archive in progress: y.txt is still
// appended to z.ish, which z.txt began.
TEST_F(BatchTest, CreateRestoreAppendMixed) {
    const QString x = writeFile(QStringLiteral("x.txt"), "inside x\n");
    batch({x});  // x.ish holds x.txt
    // With the source gone, the x.txt found later can only come out of x.ish.
    ASSERT_TRUE(QFile::remove(x));
    const QString z = writeFile(QStringLiteral("z.txt"), "zzz\n");
    const QString y = writeFile(QStringLiteral("y.txt"), "yyy\n");
    const QString xish = path(QStringLiteral("x.ish"));

    batch({z, xish, y});
    ASSERT_EQ(boxes.shown().size(), 2) << boxes.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(boxes.shown()[0].text,
              planText(QStringLiteral("\r\n(1) z.txt\tISH作成(z.ish)\r\n(2) x.ish\tISHから復元\r\n(3) y.txt\tISH追加")));
    EXPECT_EQ(readFile(path(QStringLiteral("x.txt"))), QByteArray("inside x\n"));
    const auto restored = restoredFrom(path(QStringLiteral("z.ish")));
    // x.txt is not among them: the restored file is not packed again.
    EXPECT_EQ(restored.keys(), (QStringList{"y.txt", "z.txt"}));
}

// The archive takes its name from the first plain file but its folder from the first file passed,
// here an ISH file in another folder.
TEST_F(BatchTest, AnIshFileFirstThenPlainFilesMakeOneIshInTheFirstFolder) {
    const QString note = writeFile(QStringLiteral("note.txt"), "n\n");
    batch({note});
    // Gone, so that the note.txt in the listing below shows that the restore ran.
    ASSERT_TRUE(QFile::remove(note));
    QTemporaryDir other;
    const QString b = other.filePath(QStringLiteral("b.txt"));
    const QString c = other.filePath(QStringLiteral("c.txt"));
    for (const QString& p : {b, c}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("text of " + p.toUtf8());
    }
    batch({path(QStringLiteral("note.ish")), b, c});
    ASSERT_EQ(boxes.shown().size(), 2) << boxes.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(boxes.shown()[0].text, planText(QStringLiteral(
                                         "\r\n(1) note.ish\tISHから復元\r\n(2) b.txt\tISH作成(b.ish)\r\n(3) c.txt\tISH追加")));
    EXPECT_EQ(filesIn(dir.path()), (QStringList{"b.ish", "note.ish", "note.txt"}));
    // Nothing was written next to b.txt and c.txt, although b.ish is named after one of them.
    EXPECT_EQ(filesIn(other.path()), (QStringList{"b.txt", "c.txt"}));
    EXPECT_EQ(restoredFrom(path(QStringLiteral("b.ish"))).keys(), (QStringList{"b.txt", "c.txt"}));
}

// One file that is not a regular one refuses the whole batch before the question, so memo.txt is
// not packed either.
TEST_F(BatchTest, APipeOrADeviceIsNamedAndNothingRuns) {
    const QString memo = writeFile(QStringLiteral("memo.txt"), "a memo\n");
    const QString fifo = path(QStringLiteral("pipe.ish"));
    // Nothing writes to this pipe, so a plain blocking open for reading would hang the test;
    // reading /dev/zero would never come to an end.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    batch({memo, fifo, QStringLiteral("/dev/zero")});
    ASSERT_EQ(boxes.shown().size(), 1) << boxes.texts().join(QLatin1Char('|')).toStdString();
    // The numbers are places in the passed list: memo.txt is (1), so the two refused ones are (2)
    // and (3).
    EXPECT_EQ(boxes.shown()[0].text,
              QStringLiteral("Tsumugi Ver1.10\r\n\r\n引き渡されたファイルに、通常のファイルでないもの（パイプ、デバイス、ソケット）があります。"
                             "\r\n何も処理しませんでした。\r\n\r\n(2) ") +
                  fifo + QStringLiteral("\r\n(3) /dev/zero"));
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Warning);
    EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("Tsumugi ドラッグファイルの処理"));
    // QDir::System is needed for the pipe to be listed at all.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"memo.txt", "pipe.ish"}));
}

TEST_F(BatchTest, ANameTheLocaleCannotHoldIsFoundAndKeepsItsBytes) {
    // FF FE is no UTF-8: the name comes in with its bytes kept
    const QByteArray bytes = QFile::encodeName(dir.path()) + QByteArray("/\xff\xfe.txt");
    // the temporary folder cannot remove names it cannot read itself
    struct Unlink {
        // A destructor, because a failing ASSERT returns from the test early. If the .ish was
        // never made, its unlink just fails and the result is ignored.
        QByteArray a, b;
        ~Unlink() {
            ::unlink(a.constData());
            ::unlink(b.constData());
        }
    } cleanUp{QFile::encodeName(dir.path()) + QByteArray("/\xff\xfe.txt"), QFile::encodeName(dir.path()) + QByteArray("/\xff\xfe.ish")};
    {
        // The system call takes the raw bytes, with no conversion of the name on the way. O_EXCL
        // makes a file already there an error.
        const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "odd name\n", 9), 9);
        ::close(fd);
    }
    const QString name = platform::AnsiCodePage("UTF-8").toUnicodeKeepingBytes(bytes);
    batch({name});
    ASSERT_EQ(boxes.shown().size(), 2) << boxes.texts().join(QLatin1Char('|')).toStdString();
    // Each of the two undecodable bytes has become one character, so two characters after the last
    // slash are the part before .txt.
    const QString odd = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1, 2);
    EXPECT_EQ(boxes.shown()[0].text,
              planText(QStringLiteral("\r\n(1) ") + odd + QStringLiteral(".txt\tISH作成(") + odd + QStringLiteral(".ish)")));
    struct stat st {};
    // Looked up by raw bytes: the archive's name must carry the same FF FE as the source and not a
    // replacement for them.
    EXPECT_EQ(::stat((QFile::encodeName(dir.path()) + QByteArray("/\xff\xfe.ish")).constData(), &st), 0);
}

// U+FFFD stands where characters were lost before the name got here, so the path matches no file.
// It is reported in place of the question.
TEST_F(BatchTest, ANameThatLostItsCharactersIsNamedAndNothingRuns) {
    const QString lost = path(QStringLiteral("\uFFFD\uFFFD.txt"));
    batch({lost});
    ASSERT_EQ(boxes.shown().size(), 1) << boxes.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(boxes.shown()[0].text,
              QStringLiteral("Tsumugi Ver1.10\r\n\r\n引き渡されたファイルの名前に、この環境の文字コードで表せない文字があり、"
                             "ファイルが見つかりません。\r\n何も処理しませんでした。\r\n\r\n(1) ") + lost);
    EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Warning);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// The question is the only box: a refusal ends the batch without a final message and without an
// archive.
TEST_F(BatchTest, NoRunsNothing) {
    const QString memo = writeFile(QStringLiteral("memo.txt"), "m\n");
    batch({memo}, MsgResult::No);
    EXPECT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(filesIn(dir.path()), QStringList{"memo.txt"});
}

// A folder in second place makes that run fail. The error box then takes the place of the ending,
// and the third file is not reached.
TEST_F(BatchTest, FailingSecondRunStopsTheBatch) {
    const QString a = writeFile(QStringLiteral("a.txt"), "a\n");
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    const QString c = writeFile(QStringLiteral("c.txt"), "c\n");
    batch({a, path(QStringLiteral("folder")), c});
    ASSERT_EQ(boxes.shown().size(), 2) << boxes.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(boxes.shown()[1].title, QStringLiteral("Tsumugi Error Or Warning"));
    EXPECT_TRUE(boxes.shown()[1].text.contains(QStringLiteral("CODE=")));
    // a.txt made a.ish; nothing of c.txt went into it; no final message.
    EXPECT_EQ(restoredFrom(path(QStringLiteral("a.ish"))).keys(), QStringList{"a.txt"});
}

// Blanks in the folder, in the source and in the archive's name all have to survive the way
// through the command line.
TEST_F(BatchTest, FolderWithABlank) {
    QDir(dir.path()).mkdir(QStringLiteral("my folder"));
    const QString memo = writeFile(QStringLiteral("my folder/memo 1.txt"), "blank\n");
    const QString more = writeFile(QStringLiteral("my folder/more.txt"), "more\n");
    batch({memo, more});
    ASSERT_EQ(boxes.shown().size(), 2) << boxes.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(boxes.shown()[1].text, doneText(path(QStringLiteral("my folder/"))));
    EXPECT_EQ(restoredFrom(path(QStringLiteral("my folder/memo 1.ish"))).keys(),
              (QStringList{"memo 1.txt", "more.txt"}));
}

TEST_F(BatchTest, UnloadableLibraryEndsThePlanning) {
    // No library of this name is expected on the system, so loading it fails.
    library::DynamicIshApi missing(QStringLiteral("libno-such-ish.so"));
    library::setIshApi(&missing);
    const QString memo = writeFile(QStringLiteral("memo.txt"), "m\n");
    batch({memo});
    // Put back before the checks: a failing ASSERT leaves the test at once, and the pointer must
    // not outlive the local object.
    library::setIshApi(nullptr);
    // The planning itself needs the library, so the error comes in place of the question.
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_TRUE(boxes.last().text.startsWith(
        QStringLiteral("Tsumugi Ver1.10\r\n\r\nISH32.DLL へのアクセスに失敗しました。\r\n")));
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("> ｴﾗｰｺｰﾄﾞ(53)")));
    EXPECT_EQ(boxes.last().title, QStringLiteral("Tsumugi 実行時エラー"));
    EXPECT_EQ(boxes.last().icon, MsgIcon::Error);
}

TEST_F(BatchTest, DroppedFilesRunTheBatchAndTheWindowStays) {
    // Records the calls and lines, so the drop can be checked by the exact command lines it leads
    // to.
    library::testing::ScriptedIshLibrary lib;
    // As a 16-bit short this is negative: 0x8019 - 0x10000 = -32743. With this answer both files
    // are planned as plain ones.
    lib.listResult = static_cast<short>(0x8019);
    const QString a = writeFile(QStringLiteral("a.txt"), "a");
    const QString b = writeFile(QStringLiteral("b b.txt"), "b");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    boxes.answer(MsgResult::Yes);
    // As a real drag: entering the window first makes it the drop target.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent returns only after the handler has run, so the checks can follow directly.
    QCoreApplication::sendEvent(form.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QCoreApplication::sendEvent(form.get(), &drop);
    EXPECT_EQ(lib.listedPaths, (QStringList{a, b}));
    // The first run creates a.ish; the second adds /YA with its path to append to it. The blank in
    // the second name goes into the line without quotes.
    EXPECT_EQ(lib.lines, (QStringList{a + " /f=" + dir.path() + "/ /n /m /s7",
                                      b + " /f=" + dir.path() + "/ /n /m /s7 /YA " + path("a.ish")}));
    EXPECT_EQ(boxes.texts().value(1), doneText(dir.path() + QStringLiteral("/")));
    EXPECT_TRUE(form->isVisible());

    // Other data than files: nothing.
    lib.calls.clear();
    // Both records are emptied so that the checks at the end speak only for the refused data.
    boxes.clear();
    QMimeData textOnly;
    textOnly.setText(QStringLiteral("text"));
    QDragEnterEvent textEnter(QPoint(10, 10), Qt::CopyAction, &textOnly, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &textEnter);
    EXPECT_FALSE(textEnter.isAccepted());
    QDropEvent textDrop(QPointF(10, 10), Qt::CopyAction, &textOnly, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &textDrop);
    // An empty list given straight to the handler, past the check of the dropped data, must do
    // nothing either.
    form->Form_OLEDragDrop({});
    EXPECT_TRUE(lib.calls.isEmpty());
    EXPECT_TRUE(boxes.shown().isEmpty());
}

// The restore line is made of the file, its own folder and /q. Neither the output folder typed in
// the panel nor the option picked there shows up in it.
TEST_F(BatchTest, FixedSwitchesWhateverThePanelSays) {
    library::testing::ScriptedIshLibrary lib;
    const QString a = writeFile(QStringLiteral("a.ish"), "a");
    toRestore();
    form->optSameFile[0]->setChecked(true);
    form->txtOutputFolder->setText(path(QStringLiteral("elsewhere")));
    batch({a});
    EXPECT_EQ(lib.lines, QStringList{a + " /f=" + dir.path() + "/ /q"});
}

// The gate is asked after the question and before the first run: the file is listed for the plan,
// then come the version and the running state, and no run line follows. The two boxes are the
// question and the refusal.
TEST_F(BatchTest, GateRefusalRunsNothing) {
    library::testing::ScriptedIshLibrary lib;
    lib.listResult = static_cast<short>(0x8019);
    lib.running = 1;
    const QString a = writeFile(QStringLiteral("a.txt"), "a");
    batch({a});
    EXPECT_EQ(lib.calls, (QStringList{"IshFileList:" + a, "IshGetVersion", "IshGetRunning"}));
    ASSERT_EQ(boxes.shown().size(), 2);
    EXPECT_EQ(boxes.last().title, QStringLiteral("Tsumugi 実行時エラー"));
}

}  // namespace
