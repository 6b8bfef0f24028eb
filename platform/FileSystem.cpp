/*
 * Answers the program's questions about files and folders with Qt and POSIX calls, behind an
 * object that setFileSystem can swap. Queries report failure as a plain false or an invalid stamp,
 * while makeFolder and deleteFile raise PlatformError.
 */
#include "platform/FileSystem.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AnsiCodec.h"
#include "platform/PlatformError.h"

namespace platform {

namespace {
FileSystem* gInstalled = nullptr;

// Only these two characters switch to pattern matching; a name with just brackets is looked up
// literally.
bool hasWildcard(const QString& name) {
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}
}  // namespace

FileSystem& fileSystem() {
    static FileSystem real;
    return gInstalled ? *gInstalled : real;
}

void setFileSystem(FileSystem* replacement) { gInstalled = replacement; }

bool FileSystem::fileExists(const QString& path) const {
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    const QString name = info.fileName();
    // Hidden files (a leading ".") never count, as with the system's file search.
    if (name.startsWith(QLatin1Char('.'))) return false;
    if (!hasWildcard(name)) return info.isFile();
    // QDir name filters ignore case by default, so "*.TXT" also finds a.txt.
    const QStringList hits = info.dir().entryList(QStringList{name}, QDir::Files);
    return !hits.isEmpty();
}

bool FileSystem::folderExists(const QString& path) const {
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    const QString name = info.fileName();
    // A folder named outright counts even when hidden: making it again would only fail.
    if (!hasWildcard(name)) return info.isDir();
    // Without QDir::NoDotAndDotDot the pattern "*" would match "." and ".." even in an empty
    // folder.
    return !info.dir().entryList(QStringList{name}, QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
}

void FileSystem::makeFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // The umask narrows 0777. A name already taken gives EEXIST, which raiseErrno turns into
    // number 75.
    if (::mkdir(native.constData(), 0777) != 0) PlatformError::raiseErrno(errno, path);
}

FileStamp FileSystem::stamp(const QString& path) const {
    struct stat st {};
    const QByteArray native = AnsiCodePage::system().fromUnicode(path);
    // The default stamp has size -1 and so is not valid; an empty file has size 0 and is.
    if (path.isEmpty() || ::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    FileStamp s;
    s.size = st.st_size;
    // The cast comes before the multiplication to keep it in 64 bits: 2 s and 5 ns become
    // 2000000005.
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    s.changedNs = qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    return s;
}

bool FileSystem::isOwnFile(const QString& path) const {
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    // lstat does not follow links, so a link fails the regular-file test whatever it points to.
    // Ownership is compared with the effective user.
    return !path.isEmpty() && ::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_uid == ::geteuid();
}

bool FileSystem::isSpecialFile(const QString& path) const {
    struct stat st {};
    const QByteArray native = AnsiCodePage::system().fromUnicode(path);
    return !path.isEmpty() && ::stat(native.constData(), &st) == 0 &&
           (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode));
}

bool FileSystem::entryExists(const QString& path) const {
    struct stat st {};
    const QByteArray native = AnsiCodePage::system().fromUnicode(path);
    return !path.isEmpty() && ::lstat(native.constData(), &st) == 0;
}

void FileSystem::deleteFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // unlink removes a link itself and leaves its target alone.
    if (::unlink(native.constData()) != 0) PlatformError::raiseErrno(errno, path);
}

}  // namespace platform
