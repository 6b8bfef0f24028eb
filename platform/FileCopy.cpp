/*
 * Copies a file through a temporary one that is renamed over the target, and answers two questions
 * about directory entries. copyFile reads in blocks, passes each to writeAll, sets the mode,
 * closes and then renames; each failure after the temporary file exists removes it before raising.
 */
#include "platform/FileCopy.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PlatformError.h"

namespace platform {

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { if (fd_ >= 0) ::close(fd_); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Gives up ownership, so the destructor does not close a descriptor the caller closes by hand.
    int release() { int f = fd_; fd_ = -1; return f; }

private:
    int fd_;
};

bool writeAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            // A signal came before any byte was written; the same range is tried again.
            if (errno == EINTR) continue;
            return false;
        }
        // write may take less than asked: 65536 bytes with 40000 taken leaves 25536 for the next
        // round.
        data += n;
        size -= n;
    }
    return true;
}

}  // namespace

void copyFile(const QString& from, const QString& to) {
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    Fd in(::open(src.constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) PlatformError::raiseErrno(errno, from);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) PlatformError::raiseErrno(errno, from);
    if (S_ISDIR(st.st_mode)) PlatformError::raiseErrno(EISDIR, from);

    // The temporary name: beside the target, hidden, unique, and short, so that
    // any target name the folder can hold also leaves room for it.
    const qsizetype slash = dst.lastIndexOf('/');
    // With no slash, lastIndexOf gives -1 and left(0) is empty, so the file lands in the current
    // folder. rename needs both names on one file system.
    QByteArray temp = dst.left(slash + 1) + ".tsumugi-copy.XXXXXX";
    Fd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (out.get() < 0) PlatformError::raiseErrno(errno, to);
    // The error number comes in by value because close and unlink may change errno.
    const auto fail = [&](int err) {
        ::close(out.release());
        ::unlink(temp.constData());
        PlatformError::raiseErrno(err, to);
    };

    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in.get(), buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        if (!writeAll(out.get(), buf, n)) fail(errno);
    }
    // mkostemp creates the file with mode 0600, so the source's bits are set explicitly.
    if (::fchmod(out.get(), st.st_mode & 07777) != 0) fail(errno);
    // Some file systems report a failed write only at close, so this is checked before the old
    // target is replaced.
    if (::close(out.release()) != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        PlatformError::raiseErrno(err, to);
    }
    if (::rename(temp.constData(), dst.constData()) != 0) {
        const int err = errno;
        ::unlink(temp.constData());
        PlatformError::raiseErrno(err, to);
    }
}

bool entryExists(const QString& path) {
    if (path.isEmpty()) return false;
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool entryIsFolder(const QString& path) {
    if (path.isEmpty()) return false;
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform
