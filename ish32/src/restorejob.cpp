// The restore job: the files of a text put in place, each in a temporary
// file renamed over its target only when whole and on disk, as the call's
// policy for an existing file says, and taken back if the call is stopped.
// Whole files wait in a batch that goes on disk together before any of
// them is named.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
  // stream: the input is a pipe or a terminal, whose next bytes may be long
  // in coming; each file is then put in place as soon as it is whole.
  RestoreHandler(const Command& cmd, const Callbacks& cb, std::string folder, std::string charset, bool stream)
      : cmd_(cmd),
        cb_(cb),
        folder_(std::move(folder)),
        charset_(std::move(charset)),
        mode_(defaultFileMode()),
        batchFiles_(stream ? 1 : batchFilesAllowed()) {}

  bool begin(const FileInfo& info) override {
    std::string name = safeFileName(info.localName(), charset_);
    if (!cmd_.patterns.empty()) {
      bool hit = false;
      for (const std::string& p : cmd_.patterns) hit = hit || matchPattern(p, name, charset_);
      if (!hit) return false;
    }
    ++matched_;
    auto file = std::make_unique<Pending>();
    file->target = joinPath(folder_, name);
    file->mtime = info.mtime();
    // A file of the same name waiting in the batch is there first, as it
    // would be without the batch.
    for (const auto& p : batch_)
      if (p->target == file->target) {
        placeBatch();
        break;
      }

    struct stat st{};
    if (lstat(file->target.c_str(), &st) == 0) {
      if (!mayReplace(*file, st)) return false;
      file->replace = true;
    }
    if (!swept_) {
      removeLeftovers(folder_);
      swept_ = true;
    }
    bool made = file->temp.create(folder_, name);
    if (!made && (errno == EMFILE || errno == ENFILE) && !batch_.empty()) {
      placeBatch();  // the batch holds descriptors this file needs
      made = file->temp.create(folder_, name);
    }
    if (!made) {
      const int err = errno;
      if (err == ENOSPC || err == EDQUOT) leave(*file, ISH32_DISK_FULL, err, true);
      else if (err == EROFS || err == EACCES || err == EPERM) leave(*file, ISH32_READ_ONLY, err, true);
      else if ((err == ENOENT || err == ENOTDIR) && !isFolder(folder_)) leave(*file, ISH32_DIRECTORY, err, true);
      else leave(*file, ISH32_CANNOT_OPEN, err);
      return false;
    }
    writer_ = fdWriter(file->temp.fd());
    current_ = std::move(file);
    return true;
  }

  int write(const uint8_t* data, size_t n) override {
    current_->bytes += n;
    return writer_(data, n);
  }

  void end(const FileInfo&, const FileResult& result) override {
    std::unique_ptr<Pending> file = std::move(current_);
    if (stopping_ || !result.good()) {
      file->temp.discard();
      if (stopping_) return;  // cut short by the stop (whole or not, it goes), not damaged
      if (result.outcome == Outcome::WriteFailed) {
        const int err = result.sysErrno;
        leave(*file, placingCode(err, folder_, Job::Restore), err, err == ENOSPC || err == EDQUOT);
      } else {
        leave(*file, ISH32_CANNOT_CORRECT);
      }
      return;
    }
    if (int err = file->temp.setAttributes(mode_, file->mtime); err != 0) {
      file->temp.discard();
      leave(*file, placingCode(err, folder_, Job::Restore), err);
      return;
    }
    flushes_.started(file->temp);
    if (batch_.empty()) batchSince_ = std::chrono::steady_clock::now();
    batchBytes_ += file->bytes;
    batch_.push_back(std::move(file));
    if (batch_.size() >= batchFiles_ || batchBytes_ >= kBatchBytes || batchIsOld()) placeBatch();
  }

  bool progress(uint64_t done, uint64_t total) override {
    stopping_ = stopping_ || !tell(cb_, done, total);
    if (!stopping_ && batchIsOld()) placeBatch();
    return !stopping_;
  }

  // The call ends: stopped, everything goes back; else what was placed stays.
  void finish(bool stopped) {
    current_.reset();
    if (stopped) {
      batch_.clear();
      rollback_.undo();
    } else {
      placeBatch();
      rollback_.keep();
    }
  }

  int16_t code() const { return code_; }
  unsigned matched() const { return matched_; }

 private:
  // A file of the text in a temporary file, and where it goes.
  struct Pending {
    TempFile temp;
    std::string target;
    std::optional<time_t> mtime;
    bool replace = false;  // a file was there when it began
    uint64_t bytes = 0;
  };

  // Whole files wait in a batch until this many, or this many bytes, or
  // this long: each is named only once the batch is on disk, and a batch
  // costs a flush or two where each file alone would cost two.
  static constexpr size_t kBatchFiles = 128;  // their descriptors stay open
  static constexpr uint64_t kBatchBytes = uint64_t{64} << 20;
  static constexpr auto kBatchAge = std::chrono::seconds(1);

  // A quarter of the descriptors the process may open, at most, so that the
  // host keeps plenty; a file whose descriptor is refused all the same
  // places the batch first.
  static size_t batchFilesAllowed() {
    struct rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return kBatchFiles;
    return std::clamp<size_t>(static_cast<size_t>(rl.rlim_cur / 4), 1, kBatchFiles);
  }

  bool batchIsOld() const {
    return !batch_.empty() && std::chrono::steady_clock::now() - batchSince_ >= kBatchAge;
  }

  // Whether the file there (st) may be replaced by `file`, as the call's
  // rule says; when not, the reason is noted and told.
  bool mayReplace(const Pending& file, const struct stat& st) {
    if (S_ISDIR(st.st_mode)) {
      leave(file, ISH32_CANNOT_OPEN, EISDIR);
      return false;
    }
    // Only a newer file from the text replaces what is there.
    if (cmd_.same == SamePolicy::Newer && (!file.mtime || *file.mtime <= st.st_mtime)) {
      leave(file, ISH32_MORE_FRESH);
      return false;
    }
    if (cmd_.same == SamePolicy::Ask && !cb_.question) {
      leave(file, ISH32_ALREADY_EXIST);
      return false;
    }
    if (S_ISREG(st.st_mode) && isReadOnly(file.target, st)) {
      // no file can be replaced in a folder we cannot write to, whatever its own mode
      leave(file, ISH32_READ_ONLY, EACCES, access(folder_.c_str(), W_OK | X_OK) != 0);
      return false;
    }
    if (cmd_.same == SamePolicy::Ask) {
      std::string q = fromUtf8("「", charset_) + file.target +
                      fromUtf8("」は既に存在します。\n置き換えますか？\n\n既存のファイル: ", charset_) +
                      formatTime(st.st_mtime) + fromUtf8("\nISHのファイル: ", charset_) +
                      (file.mtime ? formatTime(*file.mtime) : std::string("-")) + "\n";
      if (!ask(cb_, q)) {
        leave(file, ISH32_USER_SKIP);
        return false;
      }
    }
    return true;
  }

  // The batch on disk, then each file under its name, then the folder.
  void placeBatch() {
    if (batch_.empty()) return;
    std::vector<TempFile*> files;
    files.reserve(batch_.size());
    for (const auto& p : batch_) files.push_back(&p->temp);
    std::vector<int> errs;
    flushes_.flush(files, errs);
    std::vector<const Pending*> named;
    for (size_t i = 0; i < batch_.size(); ++i) {
      Pending& file = *batch_[i];
      if (const int err = errs[i]; err != 0) {
        file.temp.discard();
        leave(file, placingCode(err, folder_, Job::Restore), err, err == ENOSPC || err == EDQUOT);
      } else if (place(file)) {
        named.push_back(&file);
      }
    }
    if (!named.empty()) {
      // the names are in place; when they cannot be shown on disk, the call fails for each
      if (const int err = syncFolder(folder_); err != 0)
        for (const Pending* file : named) leave(*file, placingCode(err, folder_, Job::Restore), err);
    }
    batch_.clear();
    batchBytes_ = 0;
  }

  // The whole file, on disk, under its name. Other processes may put files
  // of that name there meanwhile: one that comes before ours is judged by
  // the rule as the one there at the start would have been.
  bool place(Pending& file) {
    for (int attempt = 0; attempt < 16; ++attempt) {
      // A call that may be stopped keeps the old file until it ends, so
      // that a stop can bring it back; and what it placed, to take it away.
      const bool undoable = cb_.progress != nullptr;
      if (file.replace && undoable) {
        if (int err = rollback_.keepAside(file.target); err != 0) {
          file.temp.discard();
          leave(file, placingCode(err, folder_, Job::Restore), err, err == EACCES || err == EROFS);
          return false;
        }
      }
      dev_t dev = 0;
      ino_t ino = 0;
      if (undoable) file.temp.identity(dev, ino);
      const int err = file.temp.name(file.target, file.replace);
      if (err == 0) {
        if (undoable) rollback_.placed(file.target, dev, ino);
        return true;
      }
      if (err == EEXIST && !file.replace) {
        struct stat st{};
        if (lstat(file.target.c_str(), &st) != 0) continue;  // gone again
        if (!mayReplace(file, st)) {
          file.temp.discard();
          return false;
        }
        file.replace = true;
        continue;
      }
      file.temp.discard();
      leave(file, placingCode(err, folder_, Job::Restore), err, err == EACCES || err == EROFS || err == EPERM);
      return false;
    }
    file.temp.discard();
    leave(file, ISH32_ALREADY_EXIST);
    return false;
  }

  // `file` is not put in place, for `code`.
  void leave(const Pending& file, int16_t code, int err = 0, bool folder = false) {
    note(code_, code);
    notify(cb_, code, file.target, err, folder);
  }

  const Command& cmd_;
  Callbacks cb_;
  std::string folder_;
  std::string charset_;
  const mode_t mode_;  // of every file placed
  const size_t batchFiles_;
  std::unique_ptr<Pending> current_;  // the file being written
  std::vector<std::unique_ptr<Pending>> batch_;  // whole, in the text's order
  FlushGroup flushes_;
  uint64_t batchBytes_ = 0;
  std::chrono::steady_clock::time_point batchSince_;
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
  DecodeOptions o = opts;
  if (!S_ISREG(st.st_mode)) o.streamFd = given;
  return decodeStream(S_ISREG(st.st_mode) ? fdReader(given, total) : fdReader(given), total, handler, o);
}

int16_t runRestore(const Command& cmd, const Callbacks& cb, const std::string& charset, int given) {
  std::string folder = cmd.folder ? *cmd.folder : folderOf(cmd.input);
  if (!isFolder(folder)) return ISH32_DIRECTORY;
  struct stat st{};
  const bool stream = given >= 0 && fstat(given, &st) == 0 && !S_ISREG(st.st_mode);
  RestoreHandler handler(cmd, cb, folder, charset, stream);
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
