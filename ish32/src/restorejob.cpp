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
      if (S_ISDIR(st.st_mode)) {
        note(code_, ISH32_CANNOT_OPEN);
        return false;
      }
      switch (cmd_.same) {
        case SamePolicy::Newer:
          // Only a newer file from the text replaces what is there.
          if (!mtime_ || *mtime_ <= st.st_mtime) return false;
          break;
        case SamePolicy::Replace:
          break;
        case SamePolicy::Ask: {
          if (!cb_.question) {
            note(code_, ISH32_ALREADY_EXIST);
            return false;
          }
          std::string q = fromUtf8("「", charset_) + target_ +
                          fromUtf8("」は既に存在します。\n置き換えますか？\n\n既存のファイル: ", charset_) +
                          formatTime(st.st_mtime) + fromUtf8("\nISHのファイル: ", charset_) +
                          (mtime_ ? formatTime(*mtime_) : std::string("-")) + "\n";
          if (!ask(cb_, q)) {
            note(code_, ISH32_USER_SKIP);
            return false;
          }
          break;
        }
      }
      if (S_ISREG(st.st_mode) && isReadOnly(target_, st)) {
        note(code_, ISH32_READ_ONLY);
        return false;
      }
      replace_ = true;
    }
    if (!swept_) {
      removeLeftovers(folder_);
      swept_ = true;
    }
    if (!temp_.create(folder_, name)) {
      int err = errno;
      note(code_, err == ENOSPC || err == EDQUOT ? ISH32_DISK_FULL
                  : err == EROFS || err == EACCES ? ISH32_READ_ONLY
                                                   : ISH32_CANNOT_OPEN);
      return false;
    }
    writer_ = fdWriter(temp_.fd());
    return true;
  }

  int write(const uint8_t* data, size_t n) override { return writer_(data, n); }

  void end(const FileInfo&, const FileResult& result) override {
    if (!result.good()) {
      temp_.discard();
      if (result.outcome == Outcome::WriteFailed)
        note(code_, codeForErrno(result.sysErrno, Job::Restore));
      else
        note(code_, ISH32_CANNOT_CORRECT);
      return;
    }
    // A call that may be stopped keeps the old file until it ends, so that
    // a stop can bring it back.
    if (replace_ && cb_.progress) {
      if (int err = rollback_.keepAside(target_); err != 0) {
        temp_.discard();
        note(code_, codeForErrno(err, Job::Restore));
        return;
      }
    }
    int err = temp_.commit(target_, replace_, defaultFileMode(), mtime_, true);
    if (err == EEXIST) note(code_, ISH32_ALREADY_EXIST);
    else if (err != 0) note(code_, codeForErrno(err, Job::Restore));
    else rollback_.placed(target_);
  }

  bool progress(uint64_t done, uint64_t total) override { return tell(cb_, done, total); }

  // The call ends: stopped, everything goes back; else what was placed stays.
  void finish(bool stopped) {
    temp_.discard();
    if (stopped) rollback_.undo(); else rollback_.keep();
  }

  int16_t code() const { return code_; }
  unsigned matched() const { return matched_; }

 private:
  const Command& cmd_;
  Callbacks cb_;
  std::string folder_;
  std::string charset_;
  std::string target_;
  std::optional<time_t> mtime_;
  bool replace_ = false;
  TempFile temp_;
  bool swept_ = false;  // what killed calls left in the folder is gone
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
