#include "placement.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/statfs.h>
#include <limits.h>
#include <stdio.h>
#include <unistd.h>
#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#define ISH32_KNOWS_SINGLE_THREADED 1
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ansi.h"

namespace ish32 {

std::string baseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string folderOf(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string joinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) folder = ".";
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out.append(folder);
  if (folder.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

std::string ishNameFor(std::string_view inputName) {
  size_t dot = inputName.rfind('.');
  std::string stem(dot == std::string_view::npos ? inputName : inputName.substr(0, dot));
  return stem + ".ish";
}

std::string safeFileName(std::string_view name, const std::string& charset) {
  std::string out;
  for (std::string_view ch : splitChars(name, charset)) {
    if (ch.size() == 1) {
      unsigned char c = static_cast<unsigned char>(ch[0]);
      if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') {
        out += '_';
        continue;
      }
    } else if (ch.find('/') != std::string_view::npos || ch.find('\0') != std::string_view::npos) {
      out += '_';  // no character of any charset holds these: never a way out of the folder
      continue;
    }
    out += ch;
  }
  if (out.empty() || out == ".") return "_";
  if (out == "..") return "__";
  constexpr size_t kMax = NAME_MAX - 16;  // room for our temporary names
  if (out.size() > kMax) {
    // keep the extension when it is short, cut the stem
    size_t dot = out.rfind('.');
    std::string ext = dot != std::string::npos && out.size() - dot <= 16 ? out.substr(dot) : "";
    std::string stem(cutToBytes(std::string_view(out).substr(0, out.size() - ext.size()),
                                kMax - ext.size(), charset));
    out = stem + ext;
  }
  return out;
}

namespace {

bool sameChar(std::string_view a, std::string_view b) {
  if (a.size() == 1 && b.size() == 1) {
    auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    return low(a[0]) == low(b[0]);
  }
  return a == b;
}

}  // namespace

bool matchPattern(std::string_view pattern, std::string_view name, const std::string& charset) {
  std::vector<std::string_view> p = splitChars(pattern, charset);
  std::vector<std::string_view> s = splitChars(name, charset);
  // Iterative wildcard match with one backtrack point.
  size_t i = 0, j = 0, star = SIZE_MAX, mark = 0;
  while (j < s.size()) {
    if (i < p.size() && p[i] == "*") {
      star = i++;
      mark = j;
    } else if (i < p.size() && (p[i] == "?" || sameChar(p[i], s[j]))) {
      ++i;
      ++j;
    } else if (star != SIZE_MAX) {
      i = star + 1;
      j = ++mark;
    } else {
      return false;
    }
  }
  while (i < p.size() && p[i] == "*") ++i;
  return i == p.size();
}

bool isFolder(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa{}, sb{};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool isReadOnly(const std::string& path, const struct stat& st) {
  if ((st.st_mode & 0222) == 0) return true;
  return access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
}

mode_t defaultFileMode() {
  // A process without a second thread reads it by setting it and back: no
  // other thread can create a file in between (and /proc costs a short job
  // more than the file it writes). Once there are threads, /proc.
#ifdef ISH32_KNOWS_SINGLE_THREADED
  if (__libc_single_threaded) {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
  }
#endif
  mode_t mask = 022;
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      unsigned m = 0;
      if (std::sscanf(line, "Umask: %o", &m) == 1) {
        mask = mode_t(m);
        break;
      }
    }
    std::fclose(f);
  }
  return 0666 & ~mask;
}

std::string tempName(std::string_view forName, std::string_view tail) {
  std::string out = ".";
  out.append(cutToBytes(forName, 200, "UTF-8"));
  out.append(".ish32-");
  out.append(std::to_string(getpid()));
  out.push_back('-');
  out.append(tail);
  return out;
}

std::string pieceName(std::string_view forName, std::string_view tail) {
  std::string out = ".";
  out.append(cutToBytes(forName, 200, "UTF-8"));
  out.append(".ish32-set-");
  out.append(tail);
  return out;
}

namespace {

// The pid in one of our temporary names, or 0 when the name is not one.
pid_t pidOfTempName(std::string_view name) {
  if (name.size() < 2 || name[0] != '.') return 0;
  const size_t at = name.rfind(".ish32-");
  if (at == std::string_view::npos || at == 0) return 0;
  std::string_view rest = name.substr(at + 7);
  const size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == rest.size()) return 0;
  pid_t pid = 0;
  for (char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  for (char c : rest.substr(dash + 1))
    if (!std::isalnum(static_cast<unsigned char>(c))) return 0;
  return pid;
}

bool processRuns(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// A lock on the open temporary file: a sweeper of another pid namespace, to
// which our pid means nothing, still sees that the file is in use.
void lockWhileOpen(int fd) {
  struct flock fl{};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fcntl(fd, F_OFD_SETLK, &fl);
}

bool lockedBySomeone(int dirFd, const char* name) {
  const int fd = openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return true;  // cannot tell: leave it
  struct flock fl{};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  const bool locked = fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
  close(fd);
  return locked;
}

}  // namespace

int syncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;  // the file is in place; nothing more we can do
  const int err = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  // file systems that cannot flush a folder say so; only a failed write counts
  return err == EIO ? EIO : 0;
}

void removeLeftovers(const std::string& folder) {
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  const int dirFd = dirfd(d);
  const uid_t me = geteuid();
  const pid_t self = getpid();
  while (const dirent* e = readdir(d)) {
    const pid_t pid = pidOfTempName(e->d_name);
    if (pid <= 0 || pid == self || processRuns(pid)) continue;
    struct stat st{};
    if (fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me)
      continue;
    if (lockedBySomeone(dirFd, e->d_name)) continue;
    unlinkat(dirFd, e->d_name, 0);
  }
  closedir(d);
}

TempFile::~TempFile() { discard(); }

bool TempFile::create(const std::string& folder, std::string_view forName, bool unnamed) {
  discard();
  folder_ = folder;
  // An unnamed file first: if the process dies, nothing of it is left.
  static const bool procFd = access("/proc/self/fd", X_OK) == 0;  // needed to name it later
  int fd = procFd && unnamed ? open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1;
  if (fd >= 0) {
    fd_ = fd;
    forName_ = std::string(cutToBytes(forName, 200, "UTF-8"));
    return true;  // no one else can see it: the lock waits for a name
  }
  if (procFd && unnamed && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  std::string templ = joinPath(folder, tempName(forName, "XXXXXX"));
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  fd = mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) return false;
  fd_ = fd;
  path_.assign(buf.data());
  lockWhileOpen(fd_);
  locked_ = true;
  return true;
}

namespace {

// Gives the unnamed file `fd` the name `target`; never replaces. By the
// descriptor itself where the kernel lets us (it saves a walk through
// /proc), else by its /proc name.
int linkUnnamed(int fd, const std::string& target) {
  static std::atomic<bool> byFd{true};
  const bool tried = byFd.load(std::memory_order_relaxed);
  if (tried) {
    if (linkat(fd, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH) == 0) return 0;
    // ENOENT also when the kernel does not let us (or the folder is gone)
    if (errno != ENOENT && errno != EPERM && errno != EINVAL) return errno;
  }
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0) return errno;
  if (tried) byFd.store(false, std::memory_order_relaxed);  // the /proc name works where the other does not
  return 0;
}

}  // namespace

int TempFile::setAttributes(mode_t mode, std::optional<time_t> mtime) {
  if (fd_ < 0) return EBADF;
  if (fchmod(fd_, mode) != 0) return errno;
  if (mtime) {
    struct timespec ts[2];
    ts[0].tv_sec = 0;
    ts[0].tv_nsec = UTIME_NOW;
    ts[1].tv_sec = *mtime;
    ts[1].tv_nsec = 0;
    if (futimens(fd_, ts) != 0) return errno;
  }
  return 0;
}

bool TempFile::identity(dev_t& dev, ino_t& ino) const {
  struct stat st{};
  if (fd_ < 0 || fstat(fd_, &st) != 0) return false;
  dev = st.st_dev;
  ino = st.st_ino;
  return true;
}

int TempFile::commit(const std::string& target, bool replace, mode_t mode,
                     std::optional<time_t> mtime, bool sync, const std::function<bool()>& goOn) {
  if (int err = setAttributes(mode, mtime); err != 0) return err;
  if (sync && fsync(fd_) != 0) return errno;
  // A flush can take long: a stop asked meanwhile still finds the target untouched.
  if (goOn && !goOn()) return ECANCELED;
  if (int err = name(target, replace); err != 0) return err;
  return sync ? syncFolder(folder_) : 0;
}

int TempFile::name(const std::string& target, bool replace) {
  if (fd_ < 0) return EBADF;
  // The file stays open (and locked) until it has its name, so that no
  // other call takes it for a leftover meanwhile.
  int err = 0;
  if (path_.empty()) {
    // Unnamed: link it straight to the target, or (to replace) to one of our
    // names beside it that is then renamed over the target.
    if (!replace) {
      err = linkUnnamed(fd_, target);
    } else {
      if (!locked_) {
        lockWhileOpen(fd_);
        locked_ = true;
      }
      for (int attempt = 0; attempt < 100; ++attempt) {
        std::string named = joinPath(folder_, tempName(forName_, std::to_string(attempt)));
        err = linkUnnamed(fd_, named);
        if (err == EEXIST) continue;
        if (err == 0) {
          path_ = named;
          if (rename(named.c_str(), target.c_str()) != 0) return errno;  // discard() unlinks it
          path_.clear();
        }
        break;
      }
    }
  } else if (replace) {
    err = rename(path_.c_str(), target.c_str()) == 0 ? 0 : errno;
    if (err == 0) path_.clear();
  } else {
    err = renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    if (err == EINVAL || err == ENOSYS) {
      // file systems without it: a hard link never replaces either
      err = link(path_.c_str(), target.c_str()) == 0 ? 0 : errno;
      if (err == 0) unlink(path_.c_str());
    }
    if (err == 0) path_.clear();
  }
  if (err != 0) return err;
  const int closed = close(fd_) == 0 ? 0 : errno;
  fd_ = -1;
  locked_ = false;
  return closed;
}

namespace {

// Fewer than this many files are flushed one by one.
constexpr size_t kWholeFrom = 4;

}  // namespace

FlushGroup::Kind FlushGroup::kindFor(int fd) {
  if (kind_ != Kind::Unknown) return kind_;
  struct statfs fs{};
  if (fstatfs(fd, &fs) != 0) return Kind::EachFile;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
      return kind_ = Kind::NoDisk;
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // XFS
    case 0x9123683E:  // Btrfs
    case 0xF2F52010:  // F2FS
      return kind_ = Kind::Whole;
    default:
      return kind_ = Kind::EachFile;
  }
}

void FlushGroup::started(const TempFile& file) {
  // syncfs() writes everything at once faster than writes begun file by file
  if (kindFor(file.fd()) == Kind::EachFile) sync_file_range(file.fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

void FlushGroup::flush(const std::vector<TempFile*>& files, std::vector<int>& errs) {
  errs.assign(files.size(), 0);
  if (files.empty()) return;
  const Kind kind = kindFor(files.front()->fd());
  if (kind == Kind::NoDisk) return;
  if (kind == Kind::Whole && files.size() >= kWholeFrom) {
    // syncfs() writes and waits for every file of the file system, named
    // or not; a failed write since the first file was opened is told to its
    // descriptor, then each file's own to each. A file system that fails
    // as a whole fails every file, as no file can be shown good.
    if (syncfs(files.front()->fd()) != 0) {
      errs.assign(files.size(), errno);
      return;
    }
    for (size_t i = 0; i < files.size(); ++i)
      if (sync_file_range(files[i]->fd(), 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WAIT_AFTER) != 0)
        errs[i] = errno;
    return;
  }
  for (size_t i = 0; i < files.size(); ++i)
    if (fsync(files[i]->fd()) != 0) errs[i] = errno;
}

void TempFile::discard() {
  if (!path_.empty()) unlink(path_.c_str());
  path_.clear();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  locked_ = false;
}

int openRegularInput(const std::string& path, struct stat& st) {
  st = {};
  // O_NONBLOCK: opening a FIFO without a writer, or a device that waits
  // for a carrier, returns at once instead of hanging.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = st.st_mode == 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    close(fd);
    errno = err;
    return -1;
  }
  // reads of a regular file never wait; the flag only matters to the open
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int copyAll(int srcFd, int dstFd, uint64_t limit) {
  if (lseek(srcFd, 0, SEEK_SET) < 0) return errno;
  uint64_t left = limit;
  // In the kernel first (a reflink or server-side copy where the file
  // system has one); plain reads and writes where it cannot.
  for (bool first = true; left > 0; first = false) {
    const ssize_t n = copy_file_range(srcFd, nullptr, dstFd, nullptr, std::min<uint64_t>(left, 1u << 30), 0);
    if (n > 0) {
      left -= uint64_t(n);
      continue;
    }
    if (n == 0) return 0;
    if (errno == EINTR) continue;
    if (!first || (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP &&
                   errno != EBADF))
      return errno;
    break;
  }
  std::vector<char> buf(1 << 16);
  while (left > 0) {
    const ssize_t n = read(srcFd, buf.data(), std::min<uint64_t>(left, buf.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    left -= uint64_t(n);
    for (ssize_t off = 0; off < n;) {
      ssize_t w = write(dstFd, buf.data() + off, size_t(n - off));
      if (w < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      off += w;
    }
  }
  return 0;
}

}  // namespace ish32
