// The panel against the real libish32.so, found by the ordinary search: a file
// made into an ISH text and restored from it comes back byte for byte.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "app/testing/MainFormView.h"
#include "platform/testing/QtPrinters.h"
#include "app/testing/MainFormHarness.h"
#include "platform/testing/ScriptedClipboard.h"

using platform::MsgIcon;
using platform::MsgResult;

namespace {

// Gives an empty array when the file can't be opened, so a missing file and an empty one look
// alike here. Where the difference matters, the tests check that the file is there, or list the
// folder, before they compare bytes.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns nothing because ASSERT_TRUE and ASSERT_EQ need a void function. A failed ASSERT leaves
// just this helper: the failure is recorded, but the calling test goes on to its next line.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Each test gets a new window, a scripted clipboard and an empty temporary folder, and drives the
// window through its own widgets. No scripted library is set up here, so a click runs the real one
// and the results are read back from disk. Members are built in the order they are written and
// destroyed in reverse, so the clipboard outlives the window that reads it.
class EndToEnd : public ::testing::Test {
protected:
    platform::testing::ScriptedClipboard clip;  // before the window, which reads it
    app::testing::MainFormHarness h;
    QTemporaryDir dir;
    app::testing::MainFormView& f() { return h.form(); }
    QString at(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

    // One click of the execute button; the boxes it showed.
    QList<platform::MessageRequest> execute(std::initializer_list<MsgResult> answers = {}) {
        // Cleared before the answers are queued, so the returned list holds just the boxes of this
        // click.
        h.boxes.clear();
        for (MsgResult a : answers) h.boxes.answer(a);
        f().cmdExcute->click();
        // An answer left over means that an expected question was not asked, so the test fails
        // even if the files come out right.
        EXPECT_EQ(h.boxes.unanswered(), 0);
        return h.boxes.shown();
    }
};

TEST_F(EndToEnd, FileMadeWithDefaultOptionsRestoresToTheSameBytes) {
    QByteArray original;
    // All 256 byte values come first, then 5000 random ones, 5256 bytes in all. Each value is thus
    // coded at least once, whatever the random part holds.
    for (int i = 0; i < 256; ++i) original.append(static_cast<char>(i));
    for (int i = 0; i < 5000; ++i) original.append(static_cast<char>(QRandomGenerator::global()->bounded(256)));
    WriteAll(at("data.bin"), original);

    f().txtInputFile->setText(at("data.bin"));
    auto shown = execute();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].icon, MsgIcon::Information) << shown[0].text.toStdString();
    EXPECT_EQ(shown[0].title, QStringLiteral("Tsumugi 正常終了"));
    // With no output folder typed, the message ends with the folder of the input file, closed by a
    // slash.
    EXPECT_TRUE(shown[0].text.endsWith(QStringLiteral("\r\n\r\n") + dir.path() + QLatin1Char('/')));
    ASSERT_TRUE(QFileInfo(at("data.ish")).isFile());

    // The same again: the library asks before it replaces the ISH file.
    const QByteArray made = ReadAll(at("data.ish"));
    // No answers the library's own question. The refusal then comes back as a result code, so a
    // second box follows, and the ISH file must keep its bytes.
    shown = execute({MsgResult::No});
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].title, QStringLiteral("Tsumugi 確認"));
    EXPECT_EQ(shown[0].icon, MsgIcon::Question);
    EXPECT_EQ(shown[0].defaultButton, MsgResult::No);
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("data.ish"))) << shown[0].text.toStdString();
    EXPECT_EQ(shown[1].title, QStringLiteral("Tsumugi Error Or Warning"));
    EXPECT_TRUE(shown[1].text.endsWith(QStringLiteral("CODE=8020 : USER_CANCEL"))) << shown[1].text.toStdString();
    EXPECT_EQ(ReadAll(at("data.ish")), made);
    shown = execute({MsgResult::Yes});
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].title, QStringLiteral("Tsumugi 正常終了"));

    // Restore into a folder of its own, which the program makes on Yes.
    f().optSyori[1]->click();
    f().txtInputFile->setText(at("data.ish"));
    f().txtOutputFolder->setText(at("back/here"));
    // Both back and back/here are missing, yet a single Yes covers them.
    shown = execute({MsgResult::Yes});
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].title, QStringLiteral("「復元先フォルダ（省略可）」確認"));
    EXPECT_EQ(shown[1].title, QStringLiteral("Tsumugi 正常終了")) << shown[1].text.toStdString();
    EXPECT_TRUE(shown[1].text.startsWith(QStringLiteral("Tsumugi Ver1.10\r\n\r\nＩＳＨファイルから復元")));
    const QStringList restored = QDir(at("back/here")).entryList(QDir::Files);
    ASSERT_EQ(restored.size(), 1) << restored.join(QLatin1Char(' ')).toStdString();
    // Only the letters of the name are compared, not their case. The read below uses the name as
    // it was found, since paths can be case-sensitive.
    EXPECT_EQ(restored[0].toLower(), QStringLiteral("data.bin"));
    EXPECT_EQ(ReadAll(at("back/here/") + restored[0]), original);
}

TEST_F(EndToEnd, AppendedTextsRestoreEveryFile) {
    WriteAll(at("one.txt"), QByteArray("first file\r\n"));
    WriteAll(at("two.txt"), QByteArray("second file\r\n"));
    f().chkAppendFile->setChecked(true);
    f().txtAppendFile->setText(at("ish/all.ish"));
    for (const char* name : {"one.txt", "two.txt"}) {
        // Both inputs go to the same append file, so the second click must add to the first text
        // and not replace it.
        f().txtInputFile->setText(at(QString::fromLatin1(name)));
        // The first time: the append file and its folder are missing.
        const auto shown = execute(QFileInfo::exists(at("ish/all.ish")) ? std::initializer_list<MsgResult>{}
                                                                         : std::initializer_list<MsgResult>{MsgResult::Yes});
        EXPECT_EQ(shown.last().title, QStringLiteral("Tsumugi 正常終了")) << shown.last().text.toStdString();
    }
    f().optSyori[1]->click();
    f().txtInputFile->setText(at("ish/all.ish"));
    f().txtOutputFolder->setText(at("out"));
    execute({MsgResult::Yes});
    EXPECT_EQ(h.boxes.last().title, QStringLiteral("Tsumugi 正常終了")) << h.boxes.last().text.toStdString();
    // Sorting without regard to case keeps one.txt before two.txt whatever case the names come
    // back in, and the indexes below depend on that order.
    const QStringList restored = QDir(at("out")).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    ASSERT_EQ(restored.size(), 2) << restored.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(ReadAll(at("out/") + restored[0]), QByteArray("first file\r\n"));
    EXPECT_EQ(ReadAll(at("out/") + restored[1]), QByteArray("second file\r\n"));
}

// A set of four volumes restored one file at a time: the volumes wait in the
// output folder, the message says what is still missing, the last one makes the file.
TEST_F(EndToEnd, ASetRestoredAVolumeAtATimeSaysWhatIsStillMissing) {
    f().optSyori[1]->click();
    f().txtOutputFolder->setText(at("out"));
    // Made beforehand so that no click asks about a missing folder and each one shows exactly one
    // box.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const QString done = QStringLiteral("Tsumugi Ver1.10\r\n\r\nＩＳＨファイルから復元が正常に終了しました。\r\n"
                                        "下記のフォルダを確認してください。\r\n\r\n") +
                         at("out");
    // Indexed by the number of volumes restored so far. The step count goes up before the lookup,
    // so entry 0 is a filler: volume 2 gives entry 1 (1, 3 and 4 missing), volume 1 gives entry 2
    // (3 and 4 missing), volume 4 gives entry 3 (3 missing).
    const QString waiting[] = {QString(), QStringLiteral("第2巻を保存しました。第1, 3, 4巻"),
                               QStringLiteral("第1, 2巻を保存しました。第3, 4巻"),
                               QStringLiteral("第1, 2, 4巻を保存しました。第3巻")};
    int step = 0;
    // Out of order on purpose: the set must be completed by volume 3, not by the volume with the
    // highest number.
    for (int v : {2, 1, 4, 3}) {
        const QString post = at(QStringLiteral("post%1.txt").arg(v));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ISH_VECTORS_DIR "/encoded/rand64k.jis7.msdos.mv400.i0%1").arg(v), post));
        f().txtInputFile->setText(post);
        const auto shown = execute();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].title, QStringLiteral("Tsumugi 正常終了"));
        ++step;
        if (step < 4) {
            EXPECT_EQ(shown[0].text, done + QStringLiteral("\r\n\r\n分割されたファイルで、まだそろっていない巻があります。\r\n"
                                                           "rand64k.bin: 全4巻のうち") +
                                         waiting[step] + QStringLiteral("がまだありません\r\n"
                                                                        "残りの巻を含むファイルを復元すると、ファイルが作成されます。"));
            EXPECT_FALSE(QFileInfo::exists(at("out/rand64k.bin")));
        } else {
            EXPECT_EQ(shown[0].text, done);
        }
    }
    // Hidden files are listed too, so a stored volume left behind under a dot name would fail the
    // test. Only the finished file may remain.
    EXPECT_EQ(QDir(at("out")).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("rand64k.bin")});
    EXPECT_EQ(ReadAll(at("out/rand64k.bin")), ReadAll(QStringLiteral(ISH_VECTORS_DIR "/inputs/rand64k.bin")));
}

TEST_F(EndToEnd, AMailReplyQuotingTheTextRestoresFromTheClipboard) {
    QByteArray original;
    for (int i = 0; i < 3000; ++i) original.append(static_cast<char>(QRandomGenerator::global()->bounded(256)));
    WriteAll(at("memo.bin"), original);
    f().txtInputFile->setText(at("memo.bin"));
    execute();
    ASSERT_EQ(h.boxes.last().title, QStringLiteral("Tsumugi 正常終了")) << h.boxes.last().text.toStdString();

    // The answer to the mail that carried it, copied from the mail program.
    QString reply = QStringLiteral("Re: memo\r\n\r\n鈴木さん、こう書きました:\r\n");
    // Splitting at the line feed leaves a carriage return on the line, if it had one. trimmed()
    // takes it off, so each quoted line ends in a single CR LF.
    for (const QByteArray& line : ReadAll(at("memo.ish")).split('\n'))
        reply += QStringLiteral("> ") + QString::fromLatin1(line.trimmed()) + QStringLiteral("\r\n");
    reply += QStringLiteral("\r\n受け取りました。\r\n");
    clip.put(reply);

    f().optSyori[1]->click();
    h.boxes.clear();
    f().chkClipboard->setChecked(true);
    // The text after << is evaluated only when the check fails, so last() is not called on an
    // empty list here.
    EXPECT_TRUE(h.boxes.shown().isEmpty()) << h.boxes.last().text.toStdString();
    ASSERT_TRUE(f().chkClipboard->isChecked());
    // Ticking this box fills the list with the file names found in the clipboard text, before
    // anything is restored.
    f().chkDecodeFile->setChecked(true);
    ASSERT_EQ(f().lstDecodeFile->count(), 1);
    EXPECT_EQ(f().lstDecodeFile->item(0)->text().toLower(), QStringLiteral("memo.bin"));

    f().txtOutputFolder->setText(at("out"));
    // The input box is not set again after the create run: the ticked clipboard box supplies the
    // text. The one Yes is for the missing output folder.
    execute({MsgResult::Yes});
    EXPECT_EQ(h.boxes.last().title, QStringLiteral("Tsumugi 正常終了")) << h.boxes.last().text.toStdString();
    const QStringList restored = QDir(at("out")).entryList(QDir::Files);
    ASSERT_EQ(restored.size(), 1) << restored.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(ReadAll(at("out/") + restored[0]), original);
}

}  // namespace
