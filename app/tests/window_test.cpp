// The real program under a real X server of the test's own (Xvfb), driven as a
// user drives it with xdotool: single instance, stale lock, window geometry,
// with and without a window manager.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "platform/testing/XServer.h"

namespace {

constexpr int kTimeoutMs = 20000;
// An inch has 1440 twips, and 1440 / 96 = 15. The program's layout is in twips, the X tools report
// pixels.
constexpr int kTwipsPerPixel = 15;  // the server runs at 96 dpi

using platform::testing::waitUntil;

// As the client area is relative to the window, a point in it lies on the screen at the sum of
// both top-left corners and its own offset.
struct Geometry {
    QRect window;  // on the screen
    QRect client;  // the client area under the menu bar, relative to the window
};

// Runs the built program as a child process on an X server private to the test, and sees it only
// from outside: through its windows, exit status, files and clipboard. Lookups poll, because the
// program comes up and redraws in its own time.
class RealProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so a machine without these
        // tools reports a skip instead of a failure.
        for (const char* tool : {"Xvfb", "xdotool", "xwininfo"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(home_.isValid());
        QString error;
        ASSERT_TRUE(x_.start(&error)) << error.toStdString();
        // A runtime folder of this test alone: its lock is not the user's.
        runtime_ = home_.filePath(QStringLiteral("runtime"));
        tmp_ = home_.filePath(QStringLiteral("tmp"));
        ASSERT_TRUE(QDir().mkpath(runtime_));
        ASSERT_TRUE(QDir().mkpath(tmp_));
        // The XDG rules want a runtime folder that its owner alone can enter (mode 0700), and Qt
        // checks this.
        QFile::setPermissions(runtime_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override {
        // Also reached after a failed ASSERT, when programs may still be running. They are ended
        // and waited for here, before the server and the folders they use are destroyed.
        for (auto& p : programs_) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = x_.environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
        env.insert(QStringLiteral("TMPDIR"), tmp_);
        // Scaling taken over from the user's own session would break the 15 twips per pixel that
        // the expected sizes rest on.
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
        env.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
        env.remove(QStringLiteral("QT_FONT_DPI"));
        return env;
    }

    QProcess& startProgram(const QStringList& args = {}) {
        // Held by pointer, so the reference returned stays good when a later start makes the
        // vector grow; the second-start test keeps two of them at once.
        programs_.push_back(std::make_unique<QProcess>());
        QProcess& p = *programs_.back();
        p.setProcessEnvironment(environment());
        // What the program writes to standard error appears in the test's own output, which helps
        // when it fails to show a window.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(TSUMUGI_EXE), args);
        EXPECT_TRUE(p.waitForStarted(kTimeoutMs));
        return p;
    }

    // Runs a tool on the test's display; its standard output.
    QString tool(const QString& program, const QStringList& args, int* exitCode = nullptr) const {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(program, args);
        // A tool that hangs or does not start yields whatever it wrote, perhaps nothing. Callers
        // take empty output as "not there yet" and may ask again.
        if (!p.waitForFinished(kTimeoutMs)) {
            p.kill();
            p.waitForFinished();
        }
        if (exitCode) *exitCode = p.exitCode();
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QString xdotool(const QStringList& args) const { return tool(QStringLiteral("xdotool"), args); }

    // Top-level windows whose title is exactly `title` (xdotool matches
    // without case and by pattern, so the names are checked once more).
    QStringList windowsTitled(const QString& title) const {
        QStringList found;
        const QString ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                     QStringLiteral("^") + QRegularExpression::escape(title) + QStringLiteral("$")});
        for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (xdotool({QStringLiteral("getwindowname"), id}).trimmed() == title) found << id;
        }
        return found;
    }

    // Polls until a window with this title is visible and gives the first one's id, or nothing
    // when the time is up. Callers must test the result before using it.
    std::optional<QString> waitForWindow(const QString& title) const {
        QString id;
        if (!waitUntil([&] {
                const QStringList w = windowsTitled(title);
                if (w.isEmpty()) return false;
                id = w.first();
                return true;
            }))
            return std::nullopt;
        return id;
    }

    Geometry geometry(const QString& id) const {
        Geometry g;
        const QString info = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        // Reads the number after a label. Without a match the captured text is empty and toInt
        // gives 0, so a window that has just gone yields an empty rectangle, not an error.
        auto number = [&](const char* label) {
            const QRegularExpression re(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)"));
            return re.match(info).captured(1).toInt();
        };
        g.window = QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                         number("Height"));
        // The client area is the child window under the menu bar: the lowest one.
        const QString tree = tool(QStringLiteral("xwininfo"), {QStringLiteral("-children"), QStringLiteral("-id"), id});
        // A child's line ends in size, offset in its parent, then screen position. From
        // "330x278+0+22  +475+373" the groups are 330, 278, 0 and 22; the offset is groups 3 and
        // 4, which is why QRect takes those first.
        const QRegularExpression child(QStringLiteral("^\\s+0x[0-9a-f]+ .*\\s(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)\\s+\\+"),
                                       QRegularExpression::MultilineOption);
        for (auto it = child.globalMatch(tree); it.hasNext();) {
            const auto m = it.next();
            const QRect r(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
            // Keeps the child with the greatest y. The null test lets the first child in even at y
            // = 0, which is not greater than the y of an empty rectangle.
            if (r.y() > g.client.y() || g.client.isNull()) g.client = r;
        }
        return g;
    }

    // Presses keys in a window, as the user at the keyboard would.
    void keys(const QString& id, const QString& keys) const {
        // With --sync the key waits until the window really has the focus; otherwise it could
        // reach the window focused before.
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id, QStringLiteral("key"),
                 QStringLiteral("--clearmodifiers"), keys});
    }

    // Read by a separate program, as another application would get it by pasting.
    QString clipboard() const { return tool(QStringLiteral(CLIPBOARD_PROBE), {}); }

    // The window with the frame its window manager drew around it, on the
    // screen; none while it has no frame.
    std::optional<QRect> framed(const QString& id) const {
        // The property lists the frame's widths in the order left, right, top, bottom, not
        // clockwise.
        const QString extents = tool(QStringLiteral("xprop"), {QStringLiteral("-id"), id,
                                                              QStringLiteral("_NET_FRAME_EXTENTS")});
        const auto m = QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(extents);
        if (!m.hasMatch()) return std::nullopt;
        const int left = m.captured(1).toInt(), right = m.captured(2).toInt();
        const int top = m.captured(3).toInt(), bottom = m.captured(4).toInt();
        // All zeros means that no frame is drawn, which counts as none here so that callers go on
        // waiting.
        if (left + right + top + bottom == 0) return std::nullopt;
        const QRect w = geometry(id).window;
        // Grows the window by its frame: 330x300 at 100,100 with extents 1, 1, 20, 5 becomes
        // 332x325 at 99,80.
        return w.adjusted(-left, -top, right, bottom);
    }

    // The window stands centred by its frame: whole twips, halves truncated
    // toward zero, then pixels. It may take a moment, the frame being known
    // only once the window is up.
    void expectCentredByItsFrame(const QString& id, const QString& what) const {
        std::optional<QRect> outer;
        auto centred = [](const QSize& size) {
            // On the 1280 pixel wide screen a width of 333 gives (19200 - 4995) / 2 = 7102, the
            // half dropped, and 7102 / 15 rounds to 473.
            const int left = (1280 * kTwipsPerPixel - size.width() * kTwipsPerPixel) / 2;
            const int top = (1024 * kTwipsPerPixel - size.height() * kTwipsPerPixel) / 2;
            return QPoint(static_cast<int>(std::lround(left / double(kTwipsPerPixel))),
                          static_cast<int>(std::lround(top / double(kTwipsPerPixel))));
        };
        // The frame is measured afresh at each try, and the last one stays in outer, so a failure
        // can tell a window without a frame from one in the wrong place.
        const bool ok = waitUntil([&] {
            outer = framed(id);
            return outer && outer->topLeft() == centred(outer->size());
        }, 5000);
        if (!outer) {
            ADD_FAILURE() << what.toStdString() << ": no frame";
            return;
        }
        const QPoint want = centred(outer->size());
        EXPECT_TRUE(ok) << what.toStdString() << ": framed " << outer->width() << "x" << outer->height() << " at "
                        << outer->x() << "," << outer->y() << ", centred at " << want.x() << "," << want.y();
    }

    QTemporaryDir home_;
    platform::testing::XServer x_;
    QString runtime_;
    QString tmp_;
    // Declared last and so destroyed first, ahead of the X server and the folders the processes
    // depend on.
    std::vector<std::unique_ptr<QProcess>> programs_;
};

TEST_F(RealProgram, SecondStartSaysTheProgramRunsAndEnds) {
    QProcess& first = startProgram();
    const auto main = waitForWindow(QStringLiteral("Tsumugi"));
    ASSERT_TRUE(main) << "the first start shows no window";

    // Started with a file argument, the second program must still do no more than show its box and
    // end.
    QProcess& second = startProgram({QStringLiteral("/etc/hostname")});
    const auto box = waitForWindow(QStringLiteral("起動中"));
    ASSERT_TRUE(box) << "the second start shows no box";
    // The box's own Ctrl+C gives its title and text.
    QString copied;
    // Repeated, as a key pressed before the box is ready is lost. Under X the clipboard's content
    // is served by the program that owns it, so it is read while the box is still open.
    EXPECT_TRUE(waitUntil([&] {
        keys(*box, QStringLiteral("ctrl+c"));
        copied = clipboard();
        return !copied.isEmpty();
    }, 5000));
    EXPECT_TRUE(copied.contains(QStringLiteral("\n起動中\n"))) << copied.toStdString();
    EXPECT_TRUE(copied.contains(QStringLiteral("\nTsumugi は起動しています。\n"))) << copied.toStdString();

    keys(*box, QStringLiteral("Return"));
    ASSERT_TRUE(second.waitForFinished(kTimeoutMs)) << "the second start does not end";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    // Finding the program already running is not a failure: the second start ends with 0.
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    // One main window with the id found at first: the second start neither opened its own nor
    // replaced it.
    EXPECT_EQ(windowsTitled(QStringLiteral("Tsumugi")), QStringList{*main});
}

TEST_F(RealProgram, LockOfAKilledProgramDoesNotBlockTheNextStart) {
    QProcess& first = startProgram();
    ASSERT_TRUE(waitForWindow(QStringLiteral("Tsumugi")));
    first.kill();  // SIGKILL: no chance to clean up
    ASSERT_TRUE(first.waitForFinished(kTimeoutMs));
    // Without a lock left behind the next start would succeed for the wrong reason, so its
    // presence is asserted.
    ASSERT_TRUE(QFile::exists(runtime_ + QStringLiteral("/tsumugi.lock"))) << "no lock was left to test with";
    // Waits for the killed program's window to go; otherwise the search after the next start could
    // find that old window.
    ASSERT_TRUE(waitUntil([&] { return windowsTitled(QStringLiteral("Tsumugi")).isEmpty(); }));

    QProcess& next = startProgram();
    ASSERT_TRUE(waitForWindow(QStringLiteral("Tsumugi"))) << "the next start shows no window";
    EXPECT_TRUE(windowsTitled(QStringLiteral("起動中")).isEmpty());
    EXPECT_EQ(next.state(), QProcess::Running);
}

TEST_F(RealProgram, WindowIsCentredWithTheClientAreaOfEachMode) {
    // A temporary file left from a clipboard restore: exit deletes it.
    QFile leftover(tmp_ + QStringLiteral("/~Tsumugi.tmp"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    QProcess& program = startProgram();
    const auto id = waitForWindow(QStringLiteral("Tsumugi"));
    ASSERT_TRUE(id);
    // 4950 / 15 = 330 and 4170 / 15 = 278 pixels, both without a remainder, so this size is
    // compared exactly.
    const QSize createClient(4950 / kTwipsPerPixel, 4170 / kTwipsPerPixel);
    Geometry g;
    ASSERT_TRUE(waitUntil([&] { g = geometry(*id); return g.client.size() == createClient; }, 5000))
        << "client area " << g.client.width() << "x" << g.client.height();
    // Kept for the comparison with restore mode and for finding the exit button at the end.
    const Geometry create = g;
    EXPECT_EQ(create.window.width(), createClient.width());
    // Centred in whole twips: at most a pixel off the middle.
    EXPECT_NEAR(create.window.x(), (1280 - create.window.width()) / 2, 1);
    EXPECT_NEAR(create.window.y(), (1024 - create.window.height()) / 2, 1);

    // Restore mode: 400 twips less tall, the same width.
    const int restoreHeight = (4170 - 400) / kTwipsPerPixel;
    keys(*id, QStringLiteral("ctrl+r"));
    EXPECT_TRUE(waitUntil([&] { g = geometry(*id); return std::abs(g.client.height() - restoreHeight) <= 1; }, 5000))
        << "client height " << g.client.height();
    EXPECT_EQ(g.client.width(), createClient.width());
    // The whole window shrinks with its client area: 400 / 15 is cut to 26, and the tolerance
    // admits 27.
    EXPECT_NEAR(create.window.height() - g.window.height(), 400 / kTwipsPerPixel, 1);

    // Back in create mode the size must be exact again, so no rounding is left over from the round
    // trip; the exit button's place below is also reckoned for this mode.
    keys(*id, QStringLiteral("ctrl+i"));
    EXPECT_TRUE(waitUntil([&] { g = geometry(*id); return g.client.size() == createClient; }, 5000))
        << "client area " << g.client.width() << "x" << g.client.height();

    // The exit button, clicked in the middle: the program ends and takes its temporary file along.
    const QPoint exitButton = create.window.topLeft() + create.client.topLeft() +
                              QPoint((3720 + 1035 / 2) / kTwipsPerPixel, (1320 + 315 / 2) / kTwipsPerPixel);
    // In the client area the button's middle is at (3720 + 517) / 15 = 282 and (1320 + 157) / 15 =
    // 98. This relies on the window standing where it was first measured.
    xdotool({QStringLiteral("mousemove"), QString::number(exitButton.x()), QString::number(exitButton.y()),
             QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(program.waitForFinished(kTimeoutMs)) << "the exit button does not end the program";
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(leftover.fileName()));
}

TEST_F(RealProgram, WindowAndDialogsAreCentredByTheirFramesUnderAWindowManager) {
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) GTEST_SKIP() << "openbox is not installed";
    QString error;
    // The manager runs before the program starts, so the main window is framed from its first
    // showing.
    ASSERT_TRUE(x_.startWindowManager(&error)) << error.toStdString();
    startProgram();
    const auto main = waitForWindow(QStringLiteral("Tsumugi"));
    ASSERT_TRUE(main);
    expectCentredByItsFrame(*main, QStringLiteral("the main window"));

    const struct {
        const char* title;
        QStringList open;  // keys pressed one after the other, the first in the main window
        const char* close;
    } dialogs[] = {
        {"Tsumugi ショートカット作成", {QStringLiteral("ctrl+s")}, "Escape"},
        {"バージョン情報", {QStringLiteral("alt+h"), QStringLiteral("a")}, "Return"},
    };
    for (const auto& d : dialogs) {
        const QString title = QString::fromUtf8(d.title);
        // Opened twice, because the second opening must be centred like the first and not depend
        // on what that one left.
        for (int opening = 1; opening <= 2; ++opening) {
            keys(*main, d.open.first());
            // Further keys go to whatever has the focus, without focusing the main window again,
            // which could close the menu that alt+h has just opened.
            for (const QString& key : d.open.mid(1)) xdotool({QStringLiteral("key"), key});
            const auto id = waitForWindow(title);
            ASSERT_TRUE(id) << d.title << " does not open, opening " << opening;
            expectCentredByItsFrame(*id, title + QStringLiteral(", opening %1").arg(opening));
            keys(*id, QString::fromUtf8(d.close));
            // The dialog must be gone before the next round, or its window would be taken for the
            // new opening.
            ASSERT_TRUE(waitUntil([&] { return windowsTitled(title).isEmpty(); }, 5000)) << d.title << " stays open";
        }
    }
}

TEST_F(RealProgram, EndedByTheSystemItStillDeletesItsTemporaryFile) {
    QFile leftover(tmp_ + QStringLiteral("/~Tsumugi.tmp"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    QProcess& program = startProgram();
    ASSERT_TRUE(waitForWindow(QStringLiteral("Tsumugi")));
    program.terminate();  // SIGTERM, as at the end of the session
    ASSERT_TRUE(program.waitForFinished(kTimeoutMs));
    // A process ended by the signal itself would be reported as a crash; a normal exit shows that
    // the program caught it and went through its own ending, which deletes the file.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(leftover.fileName()));
}

}  // namespace
