// The real program on an X server of its own (Xvfb) with a real clipboard: a
// Shift-JIS ISH text that a mail program quoted sits there as Unicode, held by
// another process, on a UTF-8 desktop. Restored from the clipboard through the
// main window, driven with xdotool as a user drives it, it gives back the
// exact bytes.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

#include "platform/AnsiCodec.h"
#include "platform/testing/XServer.h"

namespace {

// A twip is 1/1440 inch, so at 96 dpi one pixel is 1440 / 96 = 15 twips. The test takes the form's
// twip coordinates and divides them by this to find where to click.
constexpr int kTwipsPerPixel = 15;  // the server runs at 96 dpi

// A file that cannot be opened reads as empty, just like an empty one. The polling below relies on
// it: a file not written yet counts as not ready instead of failing the test.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The condition is tried before the deadline is looked at, so it runs at least once even with a
// limit of 0. The deadline is checked between tries, so a slow condition, such as one that starts
// xdotool, can overrun it.
bool waitFor(const std::function<bool()>& ready, int ms = 20000) {
    const QDeadlineTimer deadline(ms);
    while (!ready()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    return true;
}

// Members are destroyed in reverse order, so the two processes go before the X server they draw
// on, and the server before the folders. Keep that order when adding a member.
class ProgramClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A missing tool fails here under its own name. Otherwise it would show up much later as a
        // window that is not found.
        for (const char* tool : {"Xvfb", "xdotool", "xwininfo"})
            ASSERT_FALSE(QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) << tool << " is needed";
        ASSERT_TRUE(work.isValid() && runtime.isValid() && tmp.isValid());
        // The XDG rules ask for a runtime folder that its owner alone can enter, hence mode 0700.
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
        QString error;
        ASSERT_TRUE(x.start(&error)) << error.toStdString();
    }
    void TearDown() override {
        // After a failed ASSERT either process may still run, perhaps with a modal box open.
        // kill() does not depend on its cooperation, and it happens while the X server still
        // exists.
        for (QProcess* p : {&program, &owner})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
    }

    // A UTF-8 desktop: the locale's character set is UTF-8.
    QProcessEnvironment desktop() const {
        // TMPDIR leads the program's temporary file into a folder the test can look into. LC_ALL
        // overrides the other locale variables, so the locale of the machine running the test has
        // no say.
        QProcessEnvironment env = x.environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        return env;
    }

    // Gives back standard output alone. A tool that fails or runs out of time yields empty or
    // partial text, which the callers take as "not there yet".
    QString run(const QString& tool, const QStringList& args) const {
        QProcess p;
        p.setProcessEnvironment(desktop());
        p.start(tool, args);
        p.waitForFinished(20000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    QString xdotool(const QStringList& args) const { return run(QStringLiteral("xdotool"), args); }

    // The program's visible window with this title.
    QString window(const QString& title) const {
        const QStringList ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--pid"), QString::number(program.processId()),
                                         QStringLiteral("")})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            // Titles are compared whole, because the main window's "Tsumugi" is also the start of
            // the success box's "Tsumugi 正常終了".
            const QString name = xdotool({QStringLiteral("getwindowname"), id}).trimmed();
            if (!seen.contains(name)) seen << name;
            if (name == title) return id;
        }
        return {};
    }
    QString waitForWindow(const QString& title) const {
        QString id;
        // The wait also ends when the program is no longer running, so a crash at start fails at
        // once with an empty id and not after 20 seconds.
        waitFor([&] { return !(id = window(title)).isEmpty() || program.state() != QProcess::Running; });
        return id;
    }

    // The client area under the menu bar, on the screen: the lowest child window.
    QRect clientArea(const QString& id) const {
        const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        // A label that is not found captures an empty string, which toInt() turns into 0.
        auto number = [&](const char* label) {
            const QRegularExpression re(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)"));
            return re.match(info).captured(1).toInt();
        };
        const QPoint origin(number("Absolute upper-left X"), number("Absolute upper-left Y"));
        const QString tree =
            run(QStringLiteral("xwininfo"), {QStringLiteral("-children"), QStringLiteral("-id"), id});
        // Each child row of xwininfo holds WxH+X+Y relative to the parent, then the absolute
        // position. Groups 1 and 2 are the size, 3 and 4 the place. With a menu bar 400x22+0+0 and
        // a body 400x300+0+22, the body wins by its larger y; a parent at (100, 50) then puts it
        // at (100, 72) on the screen.
        const QRegularExpression child(QStringLiteral("^\\s+0x[0-9a-f]+ .*\\s(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)\\s+\\+"),
                                       QRegularExpression::MultilineOption);
        QRect client;
        for (auto it = child.globalMatch(tree); it.hasNext();) {
            const auto m = it.next();
            const QRect r(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
            if (client.isNull() || r.y() > client.y()) client = r;
        }
        return client.translated(origin);
    }

    void keys(const QString& id, const QString& keys) const {
        // --sync waits until the window has the focus, so the key cannot go to the window that had
        // it before.
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id, QStringLiteral("key"),
                 QStringLiteral("--clearmodifiers"), keys});
    }
    void clickAt(const QPoint& p) const {
        xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()), QStringLiteral("click"),
                 QStringLiteral("1")});
    }

    QTemporaryDir work, runtime, tmp;
    platform::testing::XServer x;
    QProcess owner, program;
    mutable QStringList seen;  // titles of the program's windows
};

TEST_F(ProgramClipboardTest, AShiftJisTextCopiedFromAMailRestoresFromTheClipboard) {
    const QString vectors = QStringLiteral(ISH_VECTORS_DIR);
    const QByteArray ish = readAll(vectors + QStringLiteral("/encoded/text.sjis.msdos.ish"));
    const QByteArray original = readAll(vectors + QStringLiteral("/inputs/readme.txt"));
    ASSERT_FALSE(ish.isEmpty() || original.isEmpty());

    // The reply a mail program shows, copied as Unicode.
    const platform::AnsiCodePage cp932("CP932");
    // The opening line and the "> " before each line are what quoting adds. The restore has to get
    // past both for the bytes to match at the end.
    QString copied = QStringLiteral("田中さんは書きました:\n");
    for (const QByteArray& line : ish.split('\n'))
        copied += QStringLiteral("> ") + cp932.toUnicode(line) + QLatin1Char('\n');
    const QString clipFile = work.filePath(QStringLiteral("copied.txt"));
    {
        QFile f(clipFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(copied.toUtf8());
    }
    owner.setProcessEnvironment(desktop());
    owner.start(QStringLiteral(CLIPBOARD_OWNER), {clipFile});
    // The owner reports "ready" before the program is started, so the text is on the clipboard by
    // the time the program looks for it.
    ASSERT_TRUE(owner.waitForReadyRead(20000) && owner.readAll().startsWith("ready")) << "the clipboard is not held";

    program.setProcessEnvironment(desktop());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(TSUMUGI_EXE), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString main = waitForWindow(QStringLiteral("Tsumugi"));
    ASSERT_FALSE(main.isEmpty()) << "no main window";

    // Restore mode (400 twips less tall), then a click on ｸﾘｯﾌﾟﾎﾞｰﾄﾞから復元.
    const int createHeight = clientArea(main).height();
    keys(main, QStringLiteral("ctrl+r"));
    // 400 / 15 gives 26 in whole pixels; one less, 25, leaves room for rounding.
    ASSERT_TRUE(waitFor([&] { return createHeight - clientArea(main).height() >= 400 / kTwipsPerPixel - 1; }))
        << "restore mode is not laid out";
    // Measured again, since the layout has changed. The click lands (2700 + 200) / 15 = 193 pixels
    // right and (1860 + 97) / 15 = 130 pixels down.
    const QRect client = clientArea(main);
    clickAt(client.topLeft() + QPoint((2700 + 200) / kTwipsPerPixel, (1860 + 195 / 2) / kTwipsPerPixel));
    // The temporary file holds the clipboard's text in the locale's form.
    const QString temp = tmp.filePath(QStringLiteral("~Tsumugi.tmp"));
    // Comparing with the whole text also waits out a file that exists but is still being written.
    ASSERT_TRUE(waitFor([&] { return readAll(temp).startsWith(copied.toUtf8()); })) << "the text was not adopted";

    // Into a folder of the user's: the success message names it.
    const QString out = work.filePath(QStringLiteral("restored"));
    ASSERT_TRUE(QDir().mkpath(out));
    // The typed path goes to whatever has the focus, so the output box is clicked first, at its
    // middle: 3037 / 15 = 202 and 1095 / 15 = 73 pixels.
    clickAt(client.topLeft() + QPoint((1320 + 3435 / 2) / kTwipsPerPixel, (960 + 270 / 2) / kTwipsPerPixel));
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), out});
    keys(main, QStringLiteral("ctrl+e"));
    const QString done = waitForWindow(QStringLiteral("Tsumugi 正常終了"));
    ASSERT_FALSE(done.isEmpty()) << "no success message; seen: " << seen.join(QLatin1Char('|')).toStdString();
    // The folder was made empty, so this also shows that nothing was restored beside the one file.
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("readme.txt")});
    EXPECT_EQ(readAll(out + QStringLiteral("/readme.txt")), original);
    keys(done, QStringLiteral("Return"));

    // terminate() is a request, so the program gets time to close and hand back its exit code.
    // TearDown kills it if it does not.
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);
}

}  // namespace
