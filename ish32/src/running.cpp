#include "running.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace ish32 {

namespace {

bool isOwnPrivateDir(const std::string& dir) {
  struct stat st{};
  if (lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

int openLockFile() {
  std::string path = runningLockPath();
  if (path.empty()) return -1;
  return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

}  // namespace

std::string runningLockPath() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg) {
    struct stat st{};
    if (stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid())
      return std::string(xdg) + "/ish32.lock";
  }
  std::string dir = "/tmp/ish32-" + std::to_string(geteuid());
  if (!isOwnPrivateDir(dir)) {  // made by the first call after a boot
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    if (!isOwnPrivateDir(dir)) return {};
  }
  return dir + "/ish32.lock";
}

RunningLock::RunningLock() {
  fd_ = openLockFile();
  if (fd_ < 0) return;
  struct flock fl{};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  // Never wait: only shared locks are ever taken here, so a refusal means
  // something else holds the file, and the call runs on without it.
  if (fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

RunningLock::~RunningLock() {
  if (fd_ >= 0) close(fd_);  // closing the description lets go of the lock
}

bool anyCallRunning() {
  int fd = openLockFile();
  if (fd < 0) return false;
  struct flock fl{};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  bool busy = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  close(fd);
  return busy;
}

}  // namespace ish32
