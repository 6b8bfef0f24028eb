#include "platform/testing/XServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

namespace platform::testing {

namespace {
constexpr int kStartMs = 20000;
constexpr int kAttempts = 3;  // servers that start but cannot be reached
constexpr int kFirstDisplay = 20;
constexpr int kSpread = 400;
constexpr int kCandidates = 200;
}  // namespace

XServer::~XServer() { stop(); }

bool XServer::start(QString* error) {
    // Xvfb replaces the socket file of a display in use wherever the abstract
    // socket namespace does not keep servers apart, and -displayfd takes no
    // lock at all. So tests running side by side claim display numbers under
    // a lock of ours, held for the server's life.
    const int first = kFirstDisplay + static_cast<int>(QCoreApplication::applicationPid() % kSpread);
    QString reasons;
    int failures = 0;
    for (int number = first; number < first + kCandidates && failures < kAttempts; ++number) {
        QString why;
        bool taken = !claim(number);
        if (!taken && startOnce(number, &taken, &why) && reachable(&why)) return true;
        stop();
        if (taken) continue;  // another server has it: the next number
        ++failures;
        reasons += QStringLiteral(":%1: %2\n").arg(number).arg(why);
    }
    *error = reasons.isEmpty() ? QStringLiteral("no free display") : reasons;
    return false;
}

bool XServer::startOnce(int number, bool* taken, QString* error) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        *error = QStringLiteral("Xvfb is not installed");
        return false;
    }
    // -displayfd: the server writes the number once it listens. -noreset: a
    // client leaving must not make it start over while the next one connects.
    xvfb_.setProgram(program);
    xvfb_.setArguments({QStringLiteral(":%1").arg(number), QStringLiteral("-displayfd"), QStringLiteral("1"),
                        QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                        QStringLiteral("-dpi"), QStringLiteral("96"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-noreset")});
    xvfb_.setProcessChannelMode(QProcess::SeparateChannels);
    xvfb_.start();
    if (!xvfb_.waitForStarted(kStartMs)) {
        *error = QStringLiteral("Xvfb did not start: ") + xvfb_.errorString();
        return false;
    }
    QByteArray out;
    const QDeadlineTimer deadline(kStartMs);
    while (!out.contains('\n') && !deadline.hasExpired() && xvfb_.state() == QProcess::Running) {
        xvfb_.waitForReadyRead(100);
        out += xvfb_.readAllStandardOutput();
    }
    bool ok = false;
    const int given = out.trimmed().toInt(&ok);
    if (!out.contains('\n') || !ok || given != number) {
        xvfb_.waitForFinished(2000);  // a server that refused the display is on its way out
        const QByteArray log = xvfb_.readAllStandardError();
        *taken =
            xvfb_.state() != QProcess::Running && (log.contains("already active") || log.contains("already running"));
        *error = QStringLiteral("Xvfb gave no display number: ") + QString::fromLocal8Bit(log);
        return false;
    }
    display_ = QStringLiteral(":%1").arg(number);
    return true;
}

// One byte of a shared file per display number, under an open-file lock: it
// goes with the descriptor, so a killed test leaves nothing claimed.
bool XServer::claim(int number) {
    const int fd = ::open("/tmp/.tsumugi-test-displays", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return true;  // another user's file: Xvfb alone has to tell
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = number;
    lock.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        ::close(fd);
        return false;
    }
    claim_ = fd;
    return true;
}

// A client must get through before the test relies on the server.
bool XServer::reachable(QString* error) {
    const QString probe = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
    if (probe.isEmpty()) {
        *error = QStringLiteral("xwininfo is not installed");
        return false;
    }
    const QDeadlineTimer deadline(kStartMs);
    QString last;
    do {
        if (xvfb_.state() != QProcess::Running) {
            *error = QStringLiteral("Xvfb on %1 ended: ").arg(display_) +
                     QString::fromLocal8Bit(xvfb_.readAllStandardError());
            return false;
        }
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(probe, {QStringLiteral("-root")});
        if (p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return true;
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
        last = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    *error = QStringLiteral("no client reached %1: %2").arg(display_, last);
    return false;
}

bool XServer::startWindowManager(QString* error) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (program.isEmpty()) {
        *error = QStringLiteral("openbox is not installed");
        return false;
    }
    if (!windowManagerHome_.isValid()) {
        *error = QStringLiteral("no folder for the window manager: ") + windowManagerHome_.errorString();
        return false;
    }
    QProcessEnvironment env = environment();
    const QString home = windowManagerHome_.path();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    windowManager_.setProcessEnvironment(env);
    windowManager_.setProcessChannelMode(QProcess::MergedChannels);
    windowManager_.start(program, {QStringLiteral("--sm-disable")});
    if (!windowManager_.waitForStarted(kStartMs)) {
        *error = QStringLiteral("openbox did not start: ") + windowManager_.errorString();
        return false;
    }
    // It has the screen once the root window names its check window.
    auto managing = [this] {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        p.waitForFinished(5000);
        return p.readAllStandardOutput().contains("window id #");
    };
    if (waitUntil([&] { return managing() || windowManager_.state() == QProcess::NotRunning; }, kStartMs) &&
        windowManager_.state() == QProcess::Running)
        return true;
    *error = QStringLiteral("openbox does not manage %1: ").arg(display_) +
             QString::fromLocal8Bit(windowManager_.readAll());
    return false;
}

QProcessEnvironment XServer::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    return env;
}

void XServer::stop() {
    if (windowManager_.state() != QProcess::NotRunning) {
        windowManager_.terminate();
        if (!windowManager_.waitForFinished(5000)) windowManager_.kill();
        windowManager_.waitForFinished(5000);
    }
    if (xvfb_.state() != QProcess::NotRunning) {
        xvfb_.terminate();
        if (!xvfb_.waitForFinished(5000)) xvfb_.kill();
        xvfb_.waitForFinished(5000);
    }
    display_.clear();
    if (claim_ >= 0) ::close(claim_);
    claim_ = -1;
}

QStringList XServer::xdotool(const QStringList& arguments) const {
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(QStringLiteral("xdotool"), arguments);
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void XServer::press(const QString& window, const QString& key) const {
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key});
}

bool waitUntil(const std::function<bool()>& ready, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!ready()) {
        if (t.elapsed() > timeoutMs) return false;
        QThread::msleep(50);
    }
    return true;
}

}  // namespace platform::testing
