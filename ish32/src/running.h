// The busy lock: held by every call while it runs, seen by every process of
// the same user. A shared open-file-description lock on one file, so that
// calls may overlap, any process (this one included) can test it, and a
// process that dies lets go of it.
#pragma once

#include <string>

namespace ish32 {

// $XDG_RUNTIME_DIR/ish32.lock, else /tmp/ish32-UID/ish32.lock (folder made
// with mode 0700 and refused when it is not ours). Empty when neither works.
std::string runningLockPath();

class RunningLock {
 public:
  RunningLock();  // takes a shared lock; goes on without one if it cannot
  ~RunningLock();
  RunningLock(const RunningLock&) = delete;
  RunningLock& operator=(const RunningLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// True while any RunningLock is held by any process of this user.
bool anyCallRunning();

}  // namespace ish32
