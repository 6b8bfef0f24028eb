#include "platform/TextFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PlatformError.h"

namespace platform {

void writeTextFile(const QString& path, const QString& text, const AnsiCodePage& codePage) {
    const QByteArray bytes = codePage.fromUnicode(text);
    const QByteArray native = QFile::encodeName(path);
    // The temporary folder may be shared with other users, so a name planted
    // there is not followed: no symbolic link, no FIFO (the open would block),
    // nothing but a regular file of our own, and that is emptied only once
    // it is known to be ours.
    const int fd =
        ::open(native.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) PlatformError::raiseErrno(errno, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        PlatformError::raiseErrno(EACCES, path);
    }
    if (::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        PlatformError::raiseErrno(err, path);
    }
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(native.constData());
            PlatformError::raiseErrno(err, path);
        }
        p += n;
        left -= n;
    }
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(native.constData());
        PlatformError::raiseErrno(err, path);
    }
}

}  // namespace platform
