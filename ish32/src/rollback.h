// What a restore has put into place, so that a cancelled call can take it
// back: files it made are removed, files it replaced come back from a
// hard link kept aside until the call ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace ish32 {

class Rollback {
 public:
  Rollback() = default;
  ~Rollback() { keep(); }
  Rollback(const Rollback&) = delete;
  Rollback& operator=(const Rollback&) = delete;

  // Before `target` is replaced: keeps the file there under a hidden name
  // beside it (a hard link, or a copy with its mode and times where links
  // cannot be made); nothing when this call placed the target already.
  // 0 or an errno value; the target is not to be replaced when this fails.
  int keepAside(const std::string& target);
  // After `target` was put into place (made or replaced); dev and ino: of
  // the file put there, when known.
  void placed(const std::string& target);
  void placed(const std::string& target, dev_t dev, ino_t ino);

  // Puts everything back as it was, newest first.
  void undo();
  // The call stands: what was kept aside goes.
  void keep();

 private:
  struct Step {
    std::string target;
    std::string aside;  // empty: the target did not exist before
    dev_t dev = 0;      // of the file put into place
    ino_t ino = 0;
  };
  std::vector<Step> steps_;
  std::string pendingAside_;  // kept aside for the next placed()
  std::unordered_set<std::string> placedTargets_;
};

}  // namespace ish32
