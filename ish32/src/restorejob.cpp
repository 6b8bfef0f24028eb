// The restore job: the files of a text put in place, each in a temporary
// file renamed over its target only when whole and on disk, as the call's
// policy for an existing file says, and taken back if the call is stopped.
// Whole files wait in a batch that goes on disk together before any of
// them is named.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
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

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A set's pending piece: the file's bytes of the volumes kept, at their
// places, then at the file's size an ID block as the classic converter's
// intermediate file has it (which is read too: BASE.#NN beside it). A new
// state is a new file named over the old one, so that a kill leaves the
// one or the other.
class PieceFile final : public SetPiece {
 public:
  static constexpr size_t kIdBytes = 260;

  PieceFile(std::string folder, const std::string& name, const uint8_t* hrec) : folder_(std::move(folder)) {
    std::memcpy(key_, hrec, sizeof key_);
    size_ = le32(hrec + 2);
    char tail[64];
    std::snprintf(tail, sizeof tail, "%08x%02x%02x-%x-%x", le32(hrec + 36), hrec[34], hrec[35], size_, le32(hrec + 40));
    name_ = pieceName(name, tail);
    const bool ours = ours_ = open(joinPath(folder_, name_));
    // the classic converter's: the name up to its first dot, ".#00" to ".#99"; read
    // when there is no piece of ours, and gone with it once the file is made
    const std::string base = name.substr(0, name.find('.'));
    for (int n = 0; n < 100; ++n) {
      char ext[8];
      std::snprintf(ext, sizeof ext, ".#%02d", n);
      if (open(joinPath(folder_, base + ext), !ours)) break;
    }
  }
  ~PieceFile() override {
    if (oldFd_ >= 0) ::close(oldFd_);
  }

  bool holds(unsigned v) const override { return v >= 1 && v <= 256 && (map_[(v - 1) / 8] >> ((v - 1) % 8) & 1); }
  const uint8_t* header() const override { return any_ ? header_ : nullptr; }
  int read(uint64_t at, uint8_t* buf, size_t n) override {
    read_ = true;
    const int fd = fresh_.fd() >= 0 ? fresh_.fd() : oldFd_;
    while (n) {
      const ssize_t r = pread(fd, buf, n, off_t(at));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return r < 0 ? errno : EIO;
      buf += r;
      at += uint64_t(r);
      n -= size_t(r);
    }
    return 0;
  }
  int write(uint64_t at, const uint8_t* data, size_t n) override {
    if (int err = begin(); err != 0) return err;
    while (n) {
      const ssize_t r = pwrite(fresh_.fd(), data, n, off_t(at));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return r < 0 ? errno : ENOSPC;
      data += r;
      at += uint64_t(r);
      n -= size_t(r);
    }
    return 0;
  }
  void kept(unsigned v, const uint8_t* rec) override {
    if (v < 1 || v > 256) return;
    map_[(v - 1) / 8] |= uint8_t(1u << ((v - 1) % 8));
    if (!any_) std::memcpy(header_, rec, sizeof header_);
    any_ = changed_ = true;
  }

  // The new state in place of the old; 0 or an errno value.
  int commit() {
    if (!changed_) return 0;
    uint8_t id[kIdBytes] = {0x00, 0x01, 0x00, 0x02, 0x20, 0x00, 0x60, 0x00, 0x80, 0x00, 0x60, 0x00, 0xE0, 0x00, 0x20, 0x00};
    static constexpr char kText[] = "ID block for multi volume ish file";
    std::memcpy(id + 32, kText, sizeof kText - 1);
    std::memcpy(id + 128, header_ + 2, 42);
    std::memcpy(id + 224, map_, sizeof map_);
    for (int i = 0; i < 4; ++i) id[256 + i] = uint8_t(size_ >> (8 * i));
    if (int err = write(size_, id, sizeof id); err != 0) return err;
    if (ftruncate(fresh_.fd(), off_t(size_ + kIdBytes)) != 0) return errno;
    return fresh_.commit(joinPath(folder_, name_), true, 0600, std::nullopt, true);
  }
  // The volumes of `count` not kept, in order.
  std::vector<uint32_t> missing(unsigned count) const {
    std::vector<uint32_t> out;
    for (unsigned v = 1; v <= count; ++v)
      if (!holds(v)) out.push_back(v);
    return out;
  }
  // Files of this set's pieces that are there (ours, the classic's), to go once the file is made.
  const std::vector<std::string>& sources() const { return sources_; }
  // Our piece, when the file was made of its bytes: "" when it was not.
  std::string readOurs() const { return read_ && ours_ ? joinPath(folder_, name_) : std::string(); }

 private:
  // A piece of this set at path: its volumes read, and kept for the file.
  bool open(const std::string& path, bool read = true) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    uint8_t id[kIdBytes];
    static constexpr char kText[] = "ID block for multi volume ish file";
    // the set's own: the same name, size, whole CRCs and volume size
    const bool mine = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) >= size_ + kIdBytes &&
                      pread(fd, id, sizeof id, off_t(size_)) == ssize_t(sizeof id) &&
                      std::memcmp(id + 32, kText, sizeof kText - 1) == 0 && le32(id + 256) == size_ &&
                      std::memcmp(id + 128, key_ + 2, 4) == 0 && std::memcmp(id + 138, key_ + 12, 11) == 0 &&
                      std::memcmp(id + 160, key_ + 34, 10) == 0;
    if (!mine || !read) {
      ::close(fd);
      if (mine) sources_.push_back(path);
      return mine;
    }
    oldFd_ = fd;
    std::memcpy(header_ + 2, id + 128, 42);
    std::memcpy(map_, id + 224, sizeof map_);
    any_ = std::any_of(std::begin(map_), std::end(map_), [](uint8_t b) { return b != 0; });
    sources_.push_back(path);
    return true;
  }
  // The new state, from the old one.
  int begin() {
    if (fresh_.fd() >= 0) return 0;
    if (!fresh_.create(folder_, name_)) return errno;
    int err = oldFd_ >= 0 ? copyAll(oldFd_, fresh_.fd(), size_) : 0;
    if (!err && ftruncate(fresh_.fd(), off_t(size_)) != 0) err = errno;
    if (err) fresh_.discard();
    return err;
  }

  std::string folder_, name_;
  uint8_t key_[46];
  uint32_t size_ = 0;
  int oldFd_ = -1;
  TempFile fresh_;
  uint8_t header_[46] = {};
  uint8_t map_[32] = {};
  bool any_ = false, changed_ = false;
  bool ours_ = false, read_ = false;
  std::vector<std::string> sources_;
};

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

  SetPiece* piece(const FileInfo&, const uint8_t* hrec) override {
    if (!current_) return nullptr;
    piece_ = std::make_unique<PieceFile>(folder_, baseName(current_->target), hrec);
    return piece_.get();
  }

  bool rewind() override {
    if (!current_ || ftruncate(current_->temp.fd(), 0) != 0 || lseek(current_->temp.fd(), 0, SEEK_SET) != 0)
      return false;
    current_->bytes = 0;
    return true;
  }

  void end(const FileInfo& info, const FileResult& result) override {
    std::unique_ptr<Pending> file = std::move(current_);
    std::unique_ptr<PieceFile> piece = std::move(piece_);
    if (result.outcome == Outcome::Incomplete && piece && !stopping_) {
      // kept for a later call; named when this one ends well
      file->temp.discard();
      kept_.push_back({std::move(piece), file->target, info.volumeCount});
      return;
    }
    if (piece && result.good()) {
      file->consumes = piece->sources();
      file->volumes = info.volumeCount;
    }
    // Its volumes, each good by its CRC, do not make the file: what was kept of
    // it is not to be trusted, nor to stand in the way of the set sent again.
    if (piece && result.outcome == Outcome::CrcMismatch && !stopping_)
      if (std::string p = piece->readOurs(); !p.empty()) spoilt_.push_back(std::move(p));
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
    piece_.reset();
    if (stopped) {
      batch_.clear();
      kept_.clear();
      spoilt_.clear();
      rollback_.undo();
      return;
    }
    placeBatch();
    rollback_.keep();
    // the pieces of the sets made: their files are in place
    if (!consumed_.empty() || !spoilt_.empty()) {
      for (const std::string& p : consumed_) unlink(p.c_str());
      for (const std::string& p : spoilt_) unlink(p.c_str());
      syncFolder(folder_);
    }
    for (const auto& [target, volumes] : made_) tellVolumes(target, volumes, {});
    for (Kept& k : kept_) {
      if (const int err = k.piece->commit(); err != 0) {
        const int16_t code = placingCode(err, folder_, Job::Restore);
        note(code_, code);
        notify(cb_, code, k.target, err, true);
        continue;
      }
      tellVolumes(k.target, k.volumes, k.piece->missing(k.volumes));
    }
    kept_.clear();
  }

  // Of a set: the volumes kept and those still missing, or (none missing)
  // that its file is made from what was kept.
  void tellVolumes(const std::string& target, unsigned volumes, const std::vector<uint32_t>& missing) const {
    if (!cb_.notice) return;
    IshNotice n{};
    n.struct_size = sizeof n;
    n.code = ISH32_VOLUMES_KEPT;
    n.path = target.c_str();
    n.volumes = volumes;
    n.missing = missing.data();
    n.missing_count = uint32_t(missing.size());
    cb_.notice(&n, cb_.noticeUser);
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
    std::vector<std::string> consumes;  // pieces of its set, to go once it is in place
    unsigned volumes = 0;               // of its set, when made from a piece
  };
  // A set's volumes kept, named in the folder when the call ends well.
  struct Kept {
    std::unique_ptr<PieceFile> piece;
    std::string target;
    unsigned volumes;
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
        if (file.volumes) {
          consumed_.insert(consumed_.end(), file.consumes.begin(), file.consumes.end());
          made_.push_back({file.target, file.volumes});
        }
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
  std::unique_ptr<PieceFile> piece_;  // of its set
  std::vector<Kept> kept_;
  std::vector<std::string> consumed_;
  std::vector<std::string> spoilt_;  // pieces whose bytes did not make their file
  std::vector<std::pair<std::string, unsigned>> made_;  // sets made from their pieces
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
