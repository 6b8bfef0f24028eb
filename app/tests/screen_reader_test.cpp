// The real program on a real X server, driven through AT-SPI as a screen reader
// drives it: a process of its own toggles the option button and the check box
// and reads back what the window then shows. The test owns every piece: a
// session bus, the accessibility bus launcher, the registry, the program.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

#include "platform/testing/XServer.h"

namespace {

// Builds a private desktop out of processes, then works the program from outside and checks what
// it tells assistive technology. The fixture starts the X server, the session bus, the
// accessibility bus and the registry in that order, since each address found goes into the
// environment of the processes started after it. The test then starts the program and repeats one
// pattern: a Python probe performs a step and prints the accessible tree, and the parsed tree is
// checked by role, name and state. This constant limits the single waits on a process.
constexpr int kTimeoutMs = 20000;
// Debian's own Python: python3-gi and the AT-SPI typelib are installed for it alone.
constexpr char kPython[] = "/usr/bin/python3";

using platform::testing::waitUntil;

// Takes the first path that can be executed, so the order of the list is the preference. An empty
// result means none was found, which SetUp reports as a missing package.
QString firstExisting(const QStringList& paths) {
    for (const QString& p : paths)
        if (QFileInfo(p).isExecutable()) return p;
    return {};
}

// One node of the application's tree as the assistive technology read it.
struct Node {
    int depth = 0;
    QString role;
    QString name;
    QStringList states;
    // Matches a whole state name, never a part of one. A blank node has no states, so the answer
    // for it is false.
    bool is(const char* state) const { return states.contains(QLatin1String(state)); }
};

// A snapshot of one probe run. It does not follow the program, so after every step a new one has
// to be read.
class Tree {
public:
    // Expects one node per line in four fields split by tabs: depth, role, name, and states joined
    // by commas. For example, 2, check box, an empty name and "enabled,showing" give a nameless
    // node at depth 2 with two states.
    explicit Tree(const QString& printed) {
        for (const QString& line : printed.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList f = line.split(QLatin1Char('\t'));
            // Empty fields are kept in this split, so a node without a name or states still has
            // four. Lines of another shape are passed over.
            if (f.size() != 4) continue;
            nodes_.push_back({f[0].toInt(), f[1], f[2], f[3].split(QLatin1Char(','), Qt::SkipEmptyParts)});
        }
    }
    bool empty() const { return nodes_.empty(); }
    // The first node of that role and name; a blank one when there is none.
    Node node(const char* role, const QString& name) const {
        for (const Node& n : nodes_)
            if (n.role == QLatin1String(role) && n.name == name) return n;
        return {};
    }
    // A node that was found carries the role asked for, so an empty role can only be the blank
    // one.
    bool has(const char* role, const QString& name) const { return !node(role, name).role.isEmpty(); }
    // False both when the node lacks the state and when there is no such node. An EXPECT_FALSE on
    // it therefore accepts a control that is hidden and one that has left the tree; use has()
    // where the difference matters.
    bool is(const char* role, const QString& name, const char* state) const { return node(role, name).is(state); }
    // The names of the list items in that state.
    QStringList listItems(const char* state) const {
        QStringList names;
        for (const Node& n : nodes_)
            if (n.role == QLatin1String("list item") && n.is(state)) names << n.name;
        return names;
    }

private:
    std::vector<Node> nodes_;
};

class ScreenReader : public ::testing::Test {
protected:
    // Looks for every tool before starting anything, so a machine without them skips the test with
    // no process left to end.
    void SetUp() override {
        launcher_ = firstExisting({QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
                                   QStringLiteral("/usr/lib/at-spi2-core/at-spi-bus-launcher")});
        registry_ = firstExisting({QStringLiteral("/usr/libexec/at-spi2-registryd"),
                                   QStringLiteral("/usr/lib/at-spi2-core/at-spi2-registryd")});
        QString missing;
        if (launcher_.isEmpty() || registry_.isEmpty()) missing = QStringLiteral("at-spi2-core");
        for (const char* tool : {"Xvfb", "xdotool", "xwininfo", "dbus-daemon"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) missing = QLatin1String(tool);
        // Runs the import the probe depends on instead of looking for files; an interpreter that
        // cannot start also gives a value other than 0.
        if (QProcess::execute(QLatin1String(kPython),
                              {QStringLiteral("-c"), QStringLiteral("import gi; gi.require_version('Atspi', '2.0'); "
                                                                    "from gi.repository import Atspi")}) != 0)
            missing = QLatin1String(kPython) + QStringLiteral(" with python3-gi and gir1.2-atspi-2.0");
        // CI installs them all (scripts/setup.sh): there a gap is a fault.
        if (!missing.isEmpty() && qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << missing.toStdString() << " is not installed";
        if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString() << " is not installed";

        ASSERT_TRUE(home_.isValid());
        runtime_ = home_.filePath(QStringLiteral("runtime"));
        ASSERT_TRUE(QDir().mkpath(runtime_));
        ASSERT_TRUE(QDir().mkpath(home_.filePath(QStringLiteral("tmp"))));
        // A runtime directory is meant to be open to its owner alone, and programs that use
        // XDG_RUNTIME_DIR may refuse one that is not.
        QFile::setPermissions(runtime_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QString error;
        // The X server has to be up before the buses, because environment() is built on top of its
        // environment.
        ASSERT_TRUE(x_.start(&error)) << error.toStdString();
        startSessionBus();
        // A failed ASSERT in startSessionBus returns only from that method, so SetUp has to stop
        // here itself or it would go on without a bus address.
        if (HasFatalFailure()) return;
        startAccessibilityBus();
    }

    // Ended last started first: the program before the buses it talks on.
    void TearDown() override {
        // The test's own two connections go first, while their buses still run. The names must
        // match those given to connectToBus.
        QDBusConnection::disconnectFromBus(QStringLiteral("tsumugi-test-a11y"));
        QDBusConnection::disconnectFromBus(QStringLiteral("tsumugi-test-session"));
        for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) {
            QProcess& p = **it;
            if (p.state() == QProcess::NotRunning) continue;
            // Each process gets five seconds to end by itself before it is killed, so one that
            // hangs cannot hold up the run.
            p.terminate();
            if (!p.waitForFinished(5000)) {
                p.kill();
                p.waitForFinished(5000);
            }
        }
    }

    // Put together anew on each call from what is known by then: the launcher is started without
    // an accessibility bus address, while the registry and the probes get the one the launcher
    // reported. Don't keep a copy across the start-up steps.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = x_.environment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
        env.insert(QStringLiteral("TMPDIR"), home_.filePath(QStringLiteral("tmp")));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus_);
        // A desktop's own accessibility bus must not be the one found.
        if (a11yBus_.isEmpty())
            env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        else
            env.insert(QStringLiteral("AT_SPI_BUS_ADDRESS"), a11yBus_);
        return env;
    }

    // The process is kept in processes_ for TearDown to end. The reference returned stays good
    // when the vector grows, because the vector holds pointers. Errors go straight to the test's
    // own output, while standard output stays readable for the caller. A failed start is recorded,
    // but the method still returns.
    QProcess& start(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
        processes_.push_back(std::make_unique<QProcess>());
        QProcess& p = *processes_.back();
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(program, args);
        EXPECT_TRUE(p.waitForStarted(kTimeoutMs)) << program.toStdString();
        return p;
    }

    // A bus of the test's own, with no service to start behind its back.
    void startSessionBus() {
        const QString config = home_.filePath(QStringLiteral("session.conf"));
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The socket is made inside the temporary directory, apart from any bus of the desktop,
        // and the policy lets every client own names and send messages.
        f.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                    .arg(home_.path())
                    .toUtf8());
        f.close();
        // Without forking, the daemon stays a child that TearDown can end, and it prints its
        // address on standard output, where the loop below reads it.
        QProcess& bus = start(QStringLiteral("dbus-daemon"),
                              {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                               QStringLiteral("--print-address=1")},
                              environment());
        // The address may arrive in pieces, so the output is gathered until a full line is there.
        // The wait also ends when the daemon does, so an early exit fails at once and not after
        // the whole timeout.
        QByteArray out;
        ASSERT_TRUE(waitUntil([&] {
            bus.waitForReadyRead(100);
            out += bus.readAllStandardOutput();
            return out.contains('\n') || bus.state() != QProcess::Running;
        }));
        sessionBus_ = QString::fromUtf8(out.left(out.indexOf('\n')).trimmed());
        ASSERT_FALSE(sessionBus_.isEmpty()) << "the session bus gave no address";
    }

    // The launcher puts its bus up and names it on the session bus; the
    // registry is started on that bus before any program looks for it.
    void startAccessibilityBus() {
        start(launcher_, {QStringLiteral("--launch-immediately")}, environment());
        QDBusConnection session = QDBusConnection::connectToBus(sessionBus_, QStringLiteral("tsumugi-test-session"));
        ASSERT_TRUE(session.isConnected()) << session.lastError().message().toStdString();
        // This bus has no services it could start on demand, so a call made before the launcher
        // owns the name would fail.
        ASSERT_TRUE(waitUntil([&] { return session.interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")); }))
            << "the launcher named no accessibility bus";
        const QDBusMessage reply = session.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
            QStringLiteral("GetAddress")));
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // From here on environment() hands this address to whatever is started next. A reply
        // without arguments gives an empty string, which the check below catches.
        a11yBus_ = reply.arguments().value(0).toString();
        ASSERT_FALSE(a11yBus_.isEmpty());

        start(registry_, {}, environment());
        QDBusConnection a11y = QDBusConnection::connectToBus(a11yBus_, QStringLiteral("tsumugi-test-a11y"));
        ASSERT_TRUE(a11y.isConnected()) << a11y.lastError().message().toStdString();
        ASSERT_TRUE(waitUntil(
            [&] { return a11y.interface()->isServiceRegistered(QStringLiteral("org.a11y.atspi.Registry")); }))
            << "the registry did not come up";
    }

    // The assistive technology: one step, then the tree it reads.
    Tree probe(const QStringList& step = {}, int* exitCode = nullptr) const {
        // A new process for every step, so nothing read earlier is reused; the buses and the
        // program under test carry the state from one step to the next.
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QLatin1String(kPython), QStringList{QStringLiteral(ATSPI_PROBE), QStringLiteral("tsumugi")} + step);
        if (!p.waitForFinished(kTimeoutMs)) {
            p.kill();
            p.waitForFinished();
        }
        // A probe that crashed or was killed after the timeout counts as -1, apart from any code
        // it could return itself.
        const int code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        // A caller that passes exitCode judges the result itself, as the wait for the window does
        // when it tries again. Without it, any code but 0 fails the test with the probe's error
        // text, though a tree is still returned.
        if (exitCode)
            *exitCode = code;
        else
            EXPECT_EQ(code, 0) << step.join(QLatin1Char(' ')).toStdString() << ": "
                               << QString::fromLocal8Bit(p.readAllStandardError()).toStdString();
        return Tree(QString::fromUtf8(p.readAllStandardOutput()));
    }

    // Declared first and so destroyed last: the bus socket, the configuration and the temporary
    // files lie in it, and the process objects go before it.
    QTemporaryDir home_;
    platform::testing::XServer x_;
    QString runtime_;
    QString launcher_;
    QString registry_;
    QString sessionBus_;
    QString a11yBus_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

// Follows one session from creating to restoring and back, with the panel opened and closed
// between. Every check reads the tree of the latest probe, so the steps cannot be reordered on
// their own.
TEST_F(ScreenReader, TogglingRestoreSwitchesTheModeAndTogglingTheSelectionOpensThePanel) {
    // An ISH text of two files, made by the library's own tool.
    for (const char* name : {"a.txt", "b.txt"}) {
        QFile f(home_.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("some text\n");
    }
    const QString text = home_.filePath(QStringLiteral("news.ish"));
    QProcess tool;
    // Run inside the directory, the tool can be given bare file names, the same ones the program's
    // list is expected to show at the end.
    tool.setWorkingDirectory(home_.path());
    tool.start(QStringLiteral(ISH32_TOOL), {QStringLiteral("-a"), text, QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    ASSERT_TRUE(tool.waitForFinished(kTimeoutMs));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Turns Qt's accessibility support on without the desktop setting that would normally ask for
    // it.
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // Qt 6.4 connects to a bus named in AT_SPI_BUS_ADDRESS but never puts the
    // program on it; it finds the bus through the session bus, as on a desktop.
    for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI", "AT_SPI_BUS_ADDRESS"})
        env.remove(QLatin1String(name));
    start(QStringLiteral(TSUMUGI_EXE), {}, env);

    // The window as the user's desktop has it: shown and active, so that
    // focus moves inside it run the box's LostFocus.
    QStringList windows;
    // A started process has no window yet, so the search is repeated. The pattern is anchored at
    // both ends, so a window whose title merely contains the name is not taken.
    ASSERT_TRUE(waitUntil([&] {
        windows = x_.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                              QStringLiteral("^Tsumugi$")});
        return !windows.isEmpty();
    })) << "the program shows no window";
    Tree tree(QString{});
    int code = 0;
    // Each try asks for the focus again and reads a new tree. A failed probe only means another
    // try here, because the program may still be joining the accessibility bus.
    ASSERT_TRUE(waitUntil([&] {
        x_.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), windows.first()});
        tree = probe({}, &code);
        return code == 0 && tree.is("frame", QStringLiteral("Tsumugi"), "active");
    })) << "the program is not on the accessibility bus with an active window: the probe ended with " << code
        << ", the window's states: " << tree.node("frame", QStringLiteral("Tsumugi")).states.join(',').toStdString();
    // The starting state is asserted, not expected: if the window did not begin in creating mode,
    // the changes checked below would prove nothing.
    ASSERT_TRUE(tree.is("radio button", QStringLiteral("作成"), "checked"));
    ASSERT_TRUE(tree.is("label", QStringLiteral("作成オプション"), "showing"));
    ASSERT_TRUE(tree.is("panel", QStringLiteral("対象OS"), "showing"));

    tree = probe({QStringLiteral("action"), QStringLiteral("radio button"), QStringLiteral("復元"),
                  QStringLiteral("Toggle")});
    EXPECT_TRUE(tree.is("radio button", QStringLiteral("復元"), "checked"));
    EXPECT_FALSE(tree.is("radio button", QStringLiteral("作成"), "checked"));
    EXPECT_TRUE(tree.is("label", QStringLiteral("復元オプション"), "showing"));
    // Uses has(), because the old caption must be gone altogether and not just hidden: the same
    // label now carries the restore text.
    EXPECT_FALSE(tree.has("label", QStringLiteral("作成オプション")));
    EXPECT_TRUE(tree.is("label", QStringLiteral("ISH形式を含むファイル"), "showing"));
    EXPECT_TRUE(tree.is("push button", QStringLiteral("復元実行"), "showing"));
    EXPECT_FALSE(tree.is("panel", QStringLiteral("対象OS"), "showing"));
    EXPECT_TRUE(tree.is("check box", QStringLiteral("ｸﾘｯﾌﾟﾎﾞｰﾄﾞから復元"), "showing"));
    EXPECT_TRUE(tree.is("check box", QStringLiteral("復元ﾌｧｲﾙ指定"), "showing"));
    EXPECT_FALSE(tree.is("check box", QStringLiteral("復元ﾌｧｲﾙ指定"), "enabled")) << "no input yet";

    // The input box, known by its restore-mode tip: focused, filled, left.
    const QString input = QStringLiteral("ISH形式を含むファイルを指定します");
    // The tree is not needed here, but a probe that fails still fails the test. Focus has to enter
    // the box before the text is set, so that moving on to the check box later really leaves it.
    probe({QStringLiteral("action"), QStringLiteral("text"), input, QStringLiteral("SetFocus")});
    tree = probe({QStringLiteral("text"), QStringLiteral("text"), input, text});
    EXPECT_TRUE(tree.is("check box", QStringLiteral("復元ﾌｧｲﾙ指定"), "enabled"));
    tree = probe({QStringLiteral("action"), QStringLiteral("check box"), QStringLiteral("復元ﾌｧｲﾙ指定"),
                  QStringLiteral("SetFocus")});
    EXPECT_TRUE(tree.is("check box", QStringLiteral("復元ﾌｧｲﾙ指定"), "focused"));
    // Filling the box and leaving it makes the selection available but must not open it; only the
    // toggle that follows may.
    EXPECT_FALSE(tree.is("panel", QStringLiteral("指定ﾌｧｲﾙのみ復元"), "showing"));
    // The file list has no name of its own, so it is looked up as the list with an empty name.
    EXPECT_FALSE(tree.is("list", QString(), "showing"));

    tree = probe({QStringLiteral("action"), QStringLiteral("check box"), QStringLiteral("復元ﾌｧｲﾙ指定"),
                  QStringLiteral("Toggle")});
    EXPECT_TRUE(tree.is("check box", QStringLiteral("復元ﾌｧｲﾙ指定"), "checked"));
    EXPECT_TRUE(tree.is("panel", QStringLiteral("指定ﾌｧｲﾙのみ復元"), "showing"));
    EXPECT_TRUE(tree.is("label", QStringLiteral("（ﾜｲﾙﾄﾞｶｰﾄﾞ指定可）"), "showing"));
    EXPECT_TRUE(tree.is("text", QStringLiteral("指定ﾌｧｲﾙのみ復元"), "showing"));
    EXPECT_TRUE(tree.is("list", QString(), "showing"));
    // Compares names, order and count at once, so an extra row or a swapped pair fails as well as
    // a missing file. The names come out of the ISH text made at the start.
    EXPECT_EQ(tree.listItems("showing"), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));

    tree = probe({QStringLiteral("action"), QStringLiteral("check box"), QStringLiteral("復元ﾌｧｲﾙ指定"),
                  QStringLiteral("Toggle")});
    // The second toggle must take back all that the first one did: the mark, the panel and the
    // list.
    EXPECT_FALSE(tree.is("check box", QStringLiteral("復元ﾌｧｲﾙ指定"), "checked"));
    EXPECT_FALSE(tree.is("panel", QStringLiteral("指定ﾌｧｲﾙのみ復元"), "showing"));
    EXPECT_FALSE(tree.is("list", QString(), "showing"));

    // Returning to creating shows that the switch works in both directions: the OS panel is back,
    // and the clipboard box, which belongs to restoring, no longer shows.
    tree = probe({QStringLiteral("action"), QStringLiteral("radio button"), QStringLiteral("作成"),
                  QStringLiteral("Toggle")});
    EXPECT_TRUE(tree.is("radio button", QStringLiteral("作成"), "checked"));
    EXPECT_TRUE(tree.is("label", QStringLiteral("作成オプション"), "showing"));
    EXPECT_TRUE(tree.is("panel", QStringLiteral("対象OS"), "showing"));
    EXPECT_FALSE(tree.is("check box", QStringLiteral("ｸﾘｯﾌﾟﾎﾞｰﾄﾞから復元"), "showing"));
}

}  // namespace
