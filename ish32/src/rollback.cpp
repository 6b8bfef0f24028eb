#include "rollback.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "ansi.h"
#include "placement.h"

namespace ish32 {

namespace {

// A copy where the file system makes no hard links: content, mode and times.
int copyAside(const std::string& target, const std::string& aside) {
  const int in = open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);  // a FIFO must not hang us
  if (in < 0) return errno;
  struct stat st{};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = errno ? errno : EINVAL;
    close(in);
    return err;
  }
  const int out = open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (out < 0) {
    const int err = errno;
    close(in);
    return err;
  }
  int err = copyAll(in, out, uint64_t(st.st_size));
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (err == 0 && fchmod(out, st.st_mode & 07777) != 0) err = errno;
  if (err == 0 && futimens(out, times) != 0) err = errno;
  if (close(out) != 0 && err == 0) err = errno;
  close(in);
  if (err != 0) unlink(aside.c_str());
  return err;
}

}  // namespace

int Rollback::keepAside(const std::string& target) {
  if (!pendingAside_.empty()) unlink(pendingAside_.c_str());
  pendingAside_.clear();
  // Placed once already in this call: what was there before is kept (or was nothing).
  if (placedTargets_.count(target)) return 0;
  // The hidden form of our temporary names, so that what a killed call
  // leaves is known for ours.
  const std::string base(cutToBytes(baseName(target), 200, "UTF-8"));
  const std::string folder = folderOf(target);
  for (int attempt = 0, raced = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".ish32-%d-%d", int(getpid()), 100 + attempt);
    const std::string aside = joinPath(folder, "." + base + suffix);
    int err = link(target.c_str(), aside.c_str()) == 0 ? 0 : errno;
    if (err == EEXIST) continue;
    if (err == ENOENT) {
      // Another process renamed a file over the target as we linked it: the
      // name holds that file now. Or the target is gone: nothing to keep.
      struct stat st{};
      if (lstat(target.c_str(), &st) != 0 && errno == ENOENT) return 0;
      if (++raced < 100) {
        --attempt;  // the same name again
        continue;
      }
    }
    if (err == EPERM || err == EMLINK || err == EOPNOTSUPP || err == EXDEV) err = copyAside(target, aside);
    if (err == EEXIST) continue;
    if (err == 0) pendingAside_ = aside;
    return err;
  }
  return EEXIST;
}

void Rollback::placed(const std::string& target) {
  struct stat st{};
  if (lstat(target.c_str(), &st) != 0) st = {};
  placed(target, st.st_dev, st.st_ino);
}

void Rollback::placed(const std::string& target, dev_t dev, ino_t ino) {
  Step s;
  s.target = target;
  s.aside = std::move(pendingAside_);
  pendingAside_.clear();
  s.dev = dev;
  s.ino = ino;
  placedTargets_.insert(target);
  steps_.push_back(std::move(s));
}

void Rollback::undo() {
  // A file kept aside for a replace that did not happen: the target is the old file still.
  if (!pendingAside_.empty()) unlink(pendingAside_.c_str());
  pendingAside_.clear();
  for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
    if (!it->aside.empty()) {
      rename(it->aside.c_str(), it->target.c_str());
      continue;
    }
    // Only the very file we made: something else may have taken the name since.
    struct stat st{};
    if (lstat(it->target.c_str(), &st) == 0 && st.st_dev == it->dev && st.st_ino == it->ino)
      unlink(it->target.c_str());
  }
  steps_.clear();
  placedTargets_.clear();
}

void Rollback::keep() {
  if (!pendingAside_.empty()) unlink(pendingAside_.c_str());
  pendingAside_.clear();
  for (const Step& s : steps_)
    if (!s.aside.empty()) unlink(s.aside.c_str());
  steps_.clear();
  placedTargets_.clear();
}

}  // namespace ish32
