// The restore job: the files of a text put in place, each in a temporary
// file renamed over its target only when whole, as the call's policy for an
// existing file says, and taken back if the call is stopped.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "ansi.h"
#include "iobuf.h"
#include "jobs.h"
#include "placement.h"
#include "results.h"
#include "rollback.h"

namespace ish32 {
namespace {

std::string formatTime(time_t t) {
  struct tm tm{};
  char buf[64] = "";
  if (localtime_r(&t, &tm))
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// Error codes outrank warnings; within one kind the first one stays.
void note(int16_t& kept, int16_t code) {
  if (code == ISH32_OK) return;
  if (kept == ISH32_OK || (isWarning(kept) && !isWarning(code))) kept = code;
}

class RestoreHandler : public DecodeHandler {
 public:
  RestoreHandler(const Command& cmd, const Callbacks& cb, std::string folder, std::string charset)
      : cmd_(cmd), cb_(cb), folder_(std::move(folder)), charset_(std::move(charset)) {}

  bool begin(const FileInfo& info) override {
    std::string name = safeFileName(info.localName(), charset_);
    if (!cmd_.patterns.empty()) {
      bool hit = false;
      for (const std::string& p : cmd_.patterns) hit = hit || matchPattern(p, name, charset_);
      if (!hit) return false;
    }
    ++matched_;
    target_ = joinPath(folder_, name);
    mtime_ = info.mtime();
    replace_ = false;

    struct stat st{};
    if (lstat(target_.c_str(), &st) == 0) {
      if (!mayReplace(st)) return false;
      replace_ = true;
    }
    if (!swept_) {
      removeLeftovers(folder_);
      swept_ = true;
    }
    if (!temp_.create(folder_, name)) {
      const int err = errno;
      if (err == ENOSPC || err == EDQUOT) leave(ISH32_DISK_FULL, err, true);
      else if (err == EROFS || err == EACCES || err == EPERM) leave(ISH32_READ_ONLY, err, true);
      else if ((err == ENOENT || err == ENOTDIR) && !isFolder(folder_)) leave(ISH32_DIRECTORY, err, true);
      else leave(ISH32_CANNOT_OPEN, err);
      return false;
    }
    writer_ = fdWriter(temp_.fd());
    return true;
  }

  int write(const uint8_t* data, size_t n) override { return writer_(data, n); }

  void end(const FileInfo&, const FileResult& result) override {
    if (!result.good()) {
      temp_.discard();
      if (stopping_) return;  // cut short by the stop, not damaged
      if (result.outcome == Outcome::WriteFailed) {
        const int err = result.sysErrno;
        leave(placingCode(err, folder_, Job::Restore), err, err == ENOSPC || err == EDQUOT);
      } else {
        leave(ISH32_CANNOT_CORRECT);
      }
      return;
    }
    place();
  }

  bool progress(uint64_t done, uint64_t total) override {
    stopping_ = stopping_ || !tell(cb_, done, total);
    return !stopping_;
  }

  // The call ends: stopped, everything goes back; else what was placed stays.
  void finish(bool stopped) {
    temp_.discard();
    if (stopped) rollback_.undo(); else rollback_.keep();
  }

  int16_t code() const { return code_; }
  unsigned matched() const { return matched_; }

 private:
  // Whether the file there (st) may be replaced, as the call's rule says;
  // when not, the reason is noted and told.
  bool mayReplace(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) {
      leave(ISH32_CANNOT_OPEN, EISDIR);
      return false;
    }
    // Only a newer file from the text replaces what is there.
    if (cmd_.same == SamePolicy::Newer && (!mtime_ || *mtime_ <= st.st_mtime)) {
      leave(ISH32_MORE_FRESH);
      return false;
    }
    if (cmd_.same == SamePolicy::Ask && !cb_.question) {
      leave(ISH32_ALREADY_EXIST);
      return false;
    }
    if (S_ISREG(st.st_mode) && isReadOnly(target_, st)) {
      // no file can be replaced in a folder we cannot write to, whatever its own mode
      leave(ISH32_READ_ONLY, EACCES, access(folder_.c_str(), W_OK | X_OK) != 0);
      return false;
    }
    if (cmd_.same == SamePolicy::Ask) {
      std::string q = fromUtf8("「", charset_) + target_ +
                      fromUtf8("」は既に存在します。\n置き換えますか？\n\n既存のファイル: ", charset_) +
                      formatTime(st.st_mtime) + fromUtf8("\nISHのファイル: ", charset_) +
                      (mtime_ ? formatTime(*mtime_) : std::string("-")) + "\n";
      if (!ask(cb_, q)) {
        leave(ISH32_USER_SKIP);
        return false;
      }
    }
    return true;
  }

  // The whole file under its name. Other processes may put files of that
  // name there meanwhile: one that comes before ours is judged by the rule
  // as the one there at the start would have been.
  void place() {
    for (int attempt = 0; attempt < 16; ++attempt) {
      // A call that may be stopped keeps the old file until it ends, so
      // that a stop can bring it back.
      if (replace_ && cb_.progress) {
        if (int err = rollback_.keepAside(target_); err != 0) {
          temp_.discard();
          leave(placingCode(err, folder_, Job::Restore), err, err == EACCES || err == EROFS);
          return;
        }
      }
      const int err = temp_.commit(target_, replace_, defaultFileMode(), mtime_, true);
      if (err == 0) {
        rollback_.placed(target_);
        return;
      }
      if (err == EEXIST && !replace_) {
        struct stat st{};
        if (lstat(target_.c_str(), &st) != 0) continue;  // gone again
        if (!mayReplace(st)) {
          temp_.discard();
          return;
        }
        replace_ = true;
        continue;
      }
      temp_.discard();
      leave(placingCode(err, folder_, Job::Restore), err, err == EACCES || err == EROFS || err == EPERM);
      return;
    }
    temp_.discard();
    leave(ISH32_ALREADY_EXIST);
  }

  // The file at target_ is not put in place, for `code`.
  void leave(int16_t code, int err = 0, bool folder = false) {
    note(code_, code);
    notify(cb_, code, target_, err, folder);
  }

  const Command& cmd_;
  Callbacks cb_;
  std::string folder_;
  std::string charset_;
  std::string target_;
  std::optional<time_t> mtime_;
  bool replace_ = false;
  TempFile temp_;
  bool swept_ = false;  // what killed calls left in the folder is gone
  bool stopping_ = false;
  Rollback rollback_;
  Writer writer_;
  int16_t code_ = ISH32_OK;
  unsigned matched_ = 0;
};

}  // namespace

int16_t restoreInputCode(const Result& r) {
  switch (r.status) {
    case Status::OpenInputFailed: return ISH32_CANNOT_OPEN;
    case Status::ReadError: return ISH32_CANNOT_READ;
    default: return codeForStatus(r, Job::Restore);
  }
}

Result decodeInput(const char* path, int given, DecodeHandler& handler, const DecodeOptions& opts) {
  if (given < 0) return decodePath(path, handler, opts);
  struct stat st{};
  if (fstat(given, &st) != 0) return {Status::OpenInputFailed, errno};
  if (S_ISDIR(st.st_mode)) return {Status::OpenInputFailed, EISDIR};
  uint64_t total = 0;
  if (S_ISREG(st.st_mode)) {
    off_t at = lseek(given, 0, SEEK_CUR);
    total = uint64_t(st.st_size);
    if (at > 0) total = uint64_t(at) < total ? total - uint64_t(at) : 0;
  }
  // a regular file is read up to the size it had when the call began
  return decodeStream(S_ISREG(st.st_mode) ? fdReader(given, total) : fdReader(given), total, handler, opts);
}

int16_t runRestore(const Command& cmd, const Callbacks& cb, const std::string& charset, int given) {
  std::string folder = cmd.folder ? *cmd.folder : folderOf(cmd.input);
  if (!isFolder(folder)) return ISH32_DIRECTORY;
  RestoreHandler handler(cmd, cb, folder, charset);
  DecodeOptions opts;
  opts.charset = charset.c_str();
  Result r = decodeInput(cmd.input.c_str(), given, handler, opts);
  handler.finish(r.status == Status::Cancelled);
  if (r.status == Status::Cancelled) return ISH32_CANCELLED;
  if (!r.ok()) {
    int16_t c = restoreInputCode(r);
    note(c, handler.code());
    return c;
  }
  if (handler.code() != ISH32_OK) return handler.code();
  if (!cmd.patterns.empty() && handler.matched() == 0) return ISH32_NOT_EXIST;
  return ISH32_OK;
}

}  // namespace ish32
