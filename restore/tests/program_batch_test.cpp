// The real program started with file paths: it plans, asks its system-modal
// question, runs the batch and ends, and its main window never shows. It runs
// on an X server of its own (Xvfb); xdotool answers the boxes as a user would.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "platform/testing/XServer.h"

namespace {

// Drives the built program from outside, so a test sees only windows, files and the exit code. A
// test fills work, starts the program, waits for each box by its title and answers it with a key,
// then checks what lies in work. The titles met on the way gather in seen, which serves both the
// failure messages and the check that the main window stayed away.
class ProgramBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Checked first, so that a machine lacking a tool gets a plain reason here and not a wait
        // for a box that runs out.
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) << "Xvfb is needed";
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool is needed";
        ASSERT_TRUE(work.isValid() && runtime.isValid() && tmp.isValid());
        // The program gets this folder as XDG_RUNTIME_DIR, which by the XDG rules must be open to
        // its owner alone.
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
        QString error;
        ASSERT_TRUE(x.start(&error)) << error.toStdString();
    }

    QStringList xdo(const QStringList& args) { return x.xdotool(args); }

    // The titles of the program's windows on screen now, by window id.
    QList<QPair<QString, QString>> visibleWindows(qint64 pid) {
        QList<QPair<QString, QString>> out;
        for (const QString& id :
             xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                  QString::number(pid), QStringLiteral("")})) {
            // A window may close between the search and this question. value(0) gives an empty
            // title for an empty list, where indexing would be out of range.
            const QStringList name = xdo({QStringLiteral("getwindowname"), id});
            out << qMakePair(id, name.value(0));
        }
        return out;
    }

    // Waits for a box of the program with this title, recording every title seen.
    QString waitForWindow(QProcess& app, const QString& title) {
        // Each wait has a minute of its own. An empty id comes back when it is over or the process
        // is no longer running; the callers assert on that and print the titles seen.
        const QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && app.state() == QProcess::Running) {
            for (const auto& [id, name] : visibleWindows(app.processId())) {
                // Recorded before the comparison, so the title waited for is in the list too. A
                // box that stays up over several rounds is entered once a round.
                seen << name;
                // The whole title must match: "Tsumugi" alone is the main window, while the boxes
                // carry more words after it.
                if (name == title) return id;
            }
            QThread::msleep(100);
        }
        return {};
    }

    void press(const QString& window, const QString& key) { x.press(window, key); }

    void startProgram(QProcess& app, const QStringList& args) {
        QProcessEnvironment env = x.environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
        app.setProcessEnvironment(env);
        // The program's error output goes straight to the test's own, where it can be read beside
        // a failure.
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(TSUMUGI_EXE), args);
        // ASSERT_TRUE returns from the function it stands in, which must therefore be void. A
        // failure here is recorded, and the calling test goes on to its next step.
        ASSERT_TRUE(app.waitForStarted(10000));
    }

    static void writeFile(const QString& path, const QByteArray& bytes) {
        // The file is closed when f leaves scope, so the bytes are on disk before the caller
        // starts the program.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Members are destroyed in reverse order: the X server ends before the folders are removed. A
    // test's QProcess is local to its body and is gone before either.
    QTemporaryDir work, runtime, tmp;
    platform::testing::XServer x;
    QStringList seen;
};

// Two files in one run: the first makes the ISH file and the second is added to it, with one
// question before and one message after.
TEST_F(ProgramBatchTest, RunsThePassedFilesAndEndsWithoutItsWindow) {
    const QString memo = work.filePath(QStringLiteral("memo.txt"));
    const QString data = work.filePath(QStringLiteral("data.bin"));
    writeFile(memo, "a memo\r\n");
    // The length is given because the first byte is zero: read as a C string, the literal would
    // end there and the file would be empty.
    writeFile(data, QByteArray("\x00\x01\x02\xff", 4));

    QProcess app;
    startProgram(app, {QStringLiteral("-x"), memo, data});
    const QString question = waitForWindow(app, QStringLiteral("Tsumugi ドラッグファイルの処理"));
    ASSERT_FALSE(question.isEmpty()) << "no plan question; seen: " << seen.join(QLatin1Char('|')).toStdString();
    // Nothing has run before the answer.
    EXPECT_FALSE(QFileInfo::exists(work.filePath(QStringLiteral("memo.ish"))));
    press(question, QStringLiteral("Return"));  // Yes is the default button

    const QString done = waitForWindow(app, QStringLiteral("Tsumugi 正常終了"));
    ASSERT_FALSE(done.isEmpty()) << "no final message; seen: " << seen.join(QLatin1Char('|')).toStdString();
    press(done, QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForFinished(30000));
    // Asked besides the exit code, which means nothing after a crash.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);

    // contains compares whole entries, so "Tsumugi 正常終了" in the list does not count as the main
    // window.
    EXPECT_FALSE(seen.contains(QStringLiteral("Tsumugi"))) << "the main window showed";
    QFile ish(work.filePath(QStringLiteral("memo.ish")));
    ASSERT_TRUE(ish.open(QIODevice::ReadOnly));
    const QByteArray text = ish.readAll();
    // Created from memo.txt, then data.bin appended: two ISH texts in one file.
    EXPECT_TRUE(text.contains("memo.txt")) << text.left(200).toStdString();
    EXPECT_TRUE(text.contains("data.bin")) << text.left(200).toStdString();
    // A data.ish would mean that the second file got an ISH file of its own.
    EXPECT_FALSE(QFileInfo::exists(work.filePath(QStringLiteral("data.ish"))));
}

// A saved mail on the command line: the Shift-JIS text attached to it (in
// base64, as a mail program sends a file) comes back byte for byte.
TEST_F(ProgramBatchTest, AMailPassedOnTheCommandLineRestoresItsAttachedText) {
    QFile text(QStringLiteral(ISH_VECTORS_DIR "/encoded/text.sjis.msdos.ish"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    QProcess python;
    // Python's mail library builds the mail, so its MIME form does not come from the code under
    // test. The ISH text goes in by standard input as raw bytes, which add_attachment encodes in
    // base64.
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral(R"(import sys
from email.message import EmailMessage
m = EmailMessage()
m["From"] = "hanako@example.jp"
m["Subject"] = "readme"
m.set_content("添付します。\n")
m.add_attachment(sys.stdin.buffer.read(), maintype="application", subtype="octet-stream", filename="readme.ish")
sys.stdout.buffer.write(m.as_bytes())
)")});
    ASSERT_TRUE(python.waitForStarted(10000));
    python.write(text.readAll());
    // The script reads to the end of its input. Without closing the channel it would wait for
    // more, and waitForFinished would run out.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(30000));
    const QByteArray mail = python.readAllStandardOutput();
    // An empty result means the script failed; its error output then tells why.
    ASSERT_FALSE(mail.isEmpty()) << python.readAllStandardError().toStdString();
    const QString eml = work.filePath(QStringLiteral("mail.eml"));
    writeFile(eml, mail);

    QProcess app;
    startProgram(app, {eml});
    const QString question = waitForWindow(app, QStringLiteral("Tsumugi ドラッグファイルの処理"));
    ASSERT_FALSE(question.isEmpty()) << "no plan question; seen: " << seen.join(QLatin1Char('|')).toStdString();
    press(question, QStringLiteral("Return"));
    const QString done = waitForWindow(app, QStringLiteral("Tsumugi 正常終了"));
    ASSERT_FALSE(done.isEmpty()) << "no final message; seen: " << seen.join(QLatin1Char('|')).toStdString();
    press(done, QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForFinished(30000));
    EXPECT_EQ(app.exitCode(), 0);
    // The restored file is expected in the folder of the mail, and is held against the input kept
    // beside the test vectors.
    QFile restored(work.filePath(QStringLiteral("readme.txt"))), input(QStringLiteral(ISH_VECTORS_DIR "/inputs/readme.txt"));
    ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    // Neither file is opened in text mode, so line ends and Shift-JIS bytes are compared as they
    // are.
    EXPECT_EQ(restored.readAll(), input.readAll());
}

// Opening a pipe for reading blocks until someone writes to it, and here nobody does. A program
// that tried would show no box, and the wait for the title would run out.
TEST_F(ProgramBatchTest, APipeOnTheCommandLineIsNamedAtOnceAndNothingRuns) {
    const QString fifo = work.filePath(QStringLiteral("pipe.ish"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess app;
    startProgram(app, {fifo});
    const QString box = waitForWindow(app, QStringLiteral("Tsumugi ドラッグファイルの処理"));
    ASSERT_FALSE(box.isEmpty()) << "no message; seen: " << seen.join(QLatin1Char('|')).toStdString();
    press(box, QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForFinished(30000));
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_FALSE(seen.contains(QStringLiteral("Tsumugi")));
    // QDir counts a pipe among the system entries, so without QDir::System the list would be
    // empty. The pipe as sole entry shows that no output was made.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("pipe.ish")});
}

TEST_F(ProgramBatchTest, ANameTheLocaleCannotHoldIsProcessedWithItsBytes) {
    // FF FE: no UTF-8. The shell hands the program the very bytes.
    const QByteArray folder = QFile::encodeName(work.path());
    // The path is put together as bytes, because a QString could not carry FF FE through and back
    // unchanged.
    const QByteArray odd = folder + QByteArray("/\xff\xfe.txt");
    // the temporary folder cannot remove names it cannot read itself
    struct Unlink {
        QByteArray a, b;
        // Runs also when an ASSERT leaves the test early, and before the fixture removes its
        // folders. If the ISH file was never made, its unlink merely fails.
        ~Unlink() {
            ::unlink(a.constData());
            ::unlink(b.constData());
        }
    } cleanUp{folder + QByteArray("/\xff\xfe.txt"), folder + QByteArray("/\xff\xfe.ish")};
    {
        // The plain system call takes the bytes as they are. O_EXCL makes sure that the file is
        // new.
        const int fd = ::open(odd.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "odd\n", 4), 4);
        ::close(fd);
    }
    // Set up here and not by startProgram, since this run needs a locale of its own and a shell in
    // between.
    QProcess app;
    QProcessEnvironment env = x.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    // In a UTF-8 locale the bytes FF and FE can occur in no valid name, which is the case wanted.
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // In the script $0 is the program and $1 the folder; printf turns the octal 377 and 376 into
    // FF and FE. exec replaces the shell, so the process id known to QProcess is the program's,
    // and visibleWindows searches by that id.
    app.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf '%s/\\377\\376.txt' \"$1\")\""),
                                         QStringLiteral(TSUMUGI_EXE), work.path()});
    ASSERT_TRUE(app.waitForStarted(10000));
    const QString question = waitForWindow(app, QStringLiteral("Tsumugi ドラッグファイルの処理"));
    ASSERT_FALSE(question.isEmpty()) << "no plan question; seen: " << seen.join(QLatin1Char('|')).toStdString();
    press(question, QStringLiteral("Return"));
    const QString done = waitForWindow(app, QStringLiteral("Tsumugi 正常終了"));
    ASSERT_FALSE(done.isEmpty()) << "no final message; seen: " << seen.join(QLatin1Char('|')).toStdString();
    press(done, QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForFinished(30000));
    EXPECT_EQ(app.exitCode(), 0);
    struct stat st {};
    // Asked with stat on the raw bytes: the output must keep FF FE in its name, with only the
    // ending changed from .txt to .ish.
    EXPECT_EQ(::stat((folder + QByteArray("/\xff\xfe.ish")).constData(), &st), 0) << "no ISH file under the same bytes";
}

// Declining is an ordinary end: exit code 0, no main window, and the folder as it was.
TEST_F(ProgramBatchTest, NoRunsNothingAndEnds) {
    const QString memo = work.filePath(QStringLiteral("memo.txt"));
    writeFile(memo, "a memo\r\n");
    QProcess app;
    startProgram(app, {memo});
    const QString question = waitForWindow(app, QStringLiteral("Tsumugi ドラッグファイルの処理"));
    ASSERT_FALSE(question.isEmpty()) << "no plan question; seen: " << seen.join(QLatin1Char('|')).toStdString();
    press(question, QStringLiteral("Escape"));  // the box's No
    ASSERT_TRUE(app.waitForFinished(30000));
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_FALSE(seen.contains(QStringLiteral("Tsumugi")));
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files), QStringList{QStringLiteral("memo.txt")});
}

}  // namespace
