// The exported calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ansi.h"
#include "cmdline.h"
#include "codec.h"
#include "iobuf.h"
#include "ish32.h"
#include "listtext.h"
#include "placement.h"
#include "results.h"
#include "rollback.h"
#include "running.h"

namespace ish32 {

namespace {

struct Callbacks {
  IshQuestionCallback question = nullptr;
  void* questionUser = nullptr;
  IshProgressCallback progress = nullptr;
  void* progressUser = nullptr;
};

std::mutex gCallbackMutex;
Callbacks gCallbacks;

Callbacks currentCallbacks() {
  std::lock_guard<std::mutex> lock(gCallbackMutex);
  return gCallbacks;
}

// A question for the host; false (never replace) when there is no one to ask.
bool ask(const Callbacks& cb, const std::string& text) {
  return cb.question && cb.question(text.c_str(), cb.questionUser) != 0;
}

// The host's answer: go on (true) or stop.
bool tell(const Callbacks& cb, uint64_t done, uint64_t total) {
  return !cb.progress || cb.progress(done, total, cb.progressUser) != 0;
}

Progress progressOf(const Callbacks& cb) {
  if (!cb.progress) return {};
  return [cb](uint64_t done, uint64_t total) { return tell(cb, done, total); };
}

int16_t codeForErrno(int err, Job job) {
  switch (err) {
    case ENOSPC: case EDQUOT: case EFBIG: return ISH32_DISK_FULL;
    case EROFS: case EACCES: case EPERM: return ISH32_READ_ONLY;
    case ENOENT: case ENOTDIR: return ISH32_DIRECTORY;
    default: return job == Job::Create ? ISH32_CANNOT_CREATE : ISH32_CANNOT_WRITE;
  }
}

bool isFolder(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string formatTime(time_t t) {
  struct tm tm{};
  char buf[64] = "";
  if (localtime_r(&t, &tm))
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// ---------------------------------------------------------------------------
// Create

// The code of a failed encode.
int16_t encodeFailure(const Result& r) {
  if (r.status == Status::DiskFull || r.status == Status::WriteError)
    return codeForErrno(r.sysErrno, Job::Create);
  return codeForStatus(r, Job::Create);
}

// given, output: descriptors of the host in place of the input file and of
// the placed output, or -1.
int16_t runCreate(const Command& cmd, const Callbacks& cb, const std::string& charset, int given,
                  int output) {
  struct stat inSt{};
  int in = given >= 0 ? given : openRegularInput(cmd.input, inSt);
  if (in < 0) return ISH32_CANNOT_OPEN_INPUT;
  struct Closer {
    int fd;
    ~Closer() { if (fd >= 0) close(fd); }
  } closeIn{given >= 0 ? -1 : in};
  if (fstat(in, &inSt) != 0 || !S_ISREG(inSt.st_mode)) return ISH32_CANNOT_OPEN_INPUT;
  uint64_t size = uint64_t(inSt.st_size);
  if (given >= 0) {
    // A given descriptor is read from where it stands.
    off_t at = lseek(in, 0, SEEK_CUR);
    if (at > 0) size = uint64_t(at) < size ? size - uint64_t(at) : 0;
  }

  auto encodeTo = [&](int out) {
    HeaderName hn = makeHeaderName(baseName(cmd.input), charset.c_str());
    EncodeSource src;
    src.headerName = hn.packed;
    src.titleName = hn.titleName;
    src.size = size;
    src.stamp = dosStampFromTime(inSt.st_mtime);
    EncodeParams params;
    params.coding = cmd.coding;
    params.os = cmd.os;
    params.titleInterval = cmd.titleInterval;
    params.escape = cmd.escape;
    Encoder enc(fdWriter(out), params);
    return enc.encode(src, fdReader(in), progressOf(cb));
  };

  if (output >= 0) {
    // Straight out as it is made: nothing to place, nothing to replace.
    if (cmd.folder || cmd.appendTo) return ISH32_COMMAND_NAME;
    struct stat outSt{};
    if (fstat(output, &outSt) == 0 && outSt.st_dev == inSt.st_dev && outSt.st_ino == inSt.st_ino)
      return ISH32_CANNOT_CREATE;
    Result r = encodeTo(output);
    return r.ok() ? ISH32_OK : encodeFailure(r);
  }

  const bool append = cmd.appendTo.has_value();
  std::string target = append ? *cmd.appendTo
                              : joinPath(cmd.folder ? *cmd.folder : folderOf(cmd.input),
                                         ishNameFor(baseName(cmd.input)));
  std::string folder = folderOf(target);
  if (!isFolder(folder)) return ISH32_DIRECTORY;

  struct stat outSt{};
  bool exists = lstat(target.c_str(), &outSt) == 0;
  if (exists && S_ISLNK(outSt.st_mode)) {
    // Write where the link points, and keep the link.
    if (char* real = realpath(target.c_str(), nullptr)) {
      target = real;
      free(real);
      folder = folderOf(target);
    }
    exists = lstat(target.c_str(), &outSt) == 0;
  }
  mode_t mode = defaultFileMode();
  int old = -1;
  uint64_t oldSize = 0;
  struct Closer2 {
    int& fd;
    ~Closer2() { if (fd >= 0) close(fd); }
  } closeOld{old};
  if (exists) {
    struct stat real{};
    if (stat(target.c_str(), &real) != 0 || !S_ISREG(real.st_mode)) return ISH32_CANNOT_CREATE;
    // The input itself: writing would destroy what is being read.
    if (real.st_dev == inSt.st_dev && real.st_ino == inSt.st_ino) return ISH32_CANNOT_CREATE;
    if (isReadOnly(target, real)) return ISH32_READ_ONLY;
    if (append) {
      struct stat oldSt{};
      old = openRegularInput(target, oldSt);
      if (old < 0) return errno == ENXIO ? ISH32_CANNOT_CREATE : codeForErrno(errno, Job::Create);
      // what is read is what was checked, up to the size it had
      if (oldSt.st_dev != real.st_dev || oldSt.st_ino != real.st_ino) return ISH32_CANNOT_CREATE;
      oldSize = uint64_t(oldSt.st_size);
      mode = real.st_mode & 07777;
    } else {
      if (!cb.question) return ISH32_ALREADY_EXIST;
      std::string q = fromUtf8("「", charset) + target +
                      fromUtf8("」は既に存在します。\n上書きしますか？", charset);
      if (!ask(cb, q)) return ISH32_USER_CANCEL;
    }
  }

  removeLeftovers(folder);
  TempFile temp;
  if (!temp.create(folder, baseName(target))) return codeForErrno(errno, Job::Create);
  if (old >= 0) {
    // The old text goes into the new file first: until the rename the old
    // file is never written to.
    if (int err = copyAll(old, temp.fd(), oldSize); err != 0) return codeForErrno(err, Job::Create);
  }

  Result r = encodeTo(temp.fd());
  if (!r.ok()) return encodeFailure(r);
  if (int err = temp.commit(target, exists, mode, std::nullopt, true); err != 0)
    return err == EEXIST ? ISH32_ALREADY_EXIST : codeForErrno(err, Job::Create);
  return ISH32_OK;
}

// ---------------------------------------------------------------------------
// Restore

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

int16_t restoreInputCode(const Result& r) {
  switch (r.status) {
    case Status::OpenInputFailed: return ISH32_CANNOT_OPEN;
    case Status::ReadError: return ISH32_CANNOT_READ;
    default: return codeForStatus(r, Job::Restore);
  }
}

// The file at path, or a descriptor the host gave (given >= 0), read as it
// comes from where it stands.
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

// ---------------------------------------------------------------------------
// Listing

// Keeps the entries, or (with a callback) tells each one as it is known.
class ListHandler : public DecodeHandler {
 public:
  ListHandler(std::string charset, const Callbacks& cb, IshFileEntryCallback each = nullptr,
              void* eachUser = nullptr)
      : charset_(std::move(charset)), cb_(cb), each_(each), eachUser_(eachUser) {}
  bool begin(const FileInfo& info) override {
    ListEntry e;
    e.name = safeFileName(info.localName(), charset_);
    e.size = info.size;
    e.mtime = info.mtime();
    e.system = std::string(osDisplayName(info.os));
    e.coding = std::string(codingTitleWord(info.coding));
    entries.push_back(std::move(e));
    return true;
  }
  int write(const uint8_t*, size_t) override { return 0; }
  void end(const FileInfo& info, const FileResult& result) override {
    if (entries.empty()) return;
    ListEntry& e = entries.back();
    e.state = result.outcome == Outcome::Ok         ? FileState::Intact
              : result.outcome == Outcome::Repaired ? FileState::Repairable
                                                    : FileState::Damaged;
    if (each_) {
      tellEntry(info, result, e);
      entries.clear();
    }
  }
  bool stopRequested() override { return stop_; }
  bool progress(uint64_t done, uint64_t total) override { return tell(cb_, done, total); }
  std::vector<ListEntry> entries;

 private:
  void tellEntry(const FileInfo& info, const FileResult& result, const ListEntry& e) {
    const std::string headerName = convertText(info.name, "CP932", charset_.c_str(), '_');
    IshFileEntry out{};
    out.struct_size = sizeof out;
    out.name = e.name.c_str();
    out.header_name = headerName.c_str();
    out.long_name = info.longName.c_str();
    out.size = e.size;
    out.has_time = e.mtime ? 1 : 0;
    out.mtime = e.mtime ? int64_t(*e.mtime) : 0;
    out.os = info.os;
    out.system = e.system.c_str();
    out.coding = e.coding.c_str();
    out.volumes = info.volume ? info.volumeCount : 1;
    out.state = e.state == FileState::Intact       ? ISH32_STATE_INTACT
                : e.state == FileState::Repairable ? ISH32_STATE_REPAIRABLE
                                                   : ISH32_STATE_DAMAGED;
    out.repaired_records = result.repairedRecords;
    if (each_(&out, eachUser_) == 0) stop_ = true;
  }

  std::string charset_;
  Callbacks cb_;
  IshFileEntryCallback each_;
  void* eachUser_;
  bool stop_ = false;
};

}  // namespace
}  // namespace ish32

using namespace ish32;

extern "C" {

ISH32_API int16_t Ish(uint32_t /*hwnd*/, const char* line) { return IshStreams(-1, -1, line); }

ISH32_API int16_t IshStreams(int input, int output, const char* line) {
  if (!line) return ISH32_COMMAND_NAME;
  std::optional<Command> cmd = parseCommandLine(line);
  if (!cmd || (output >= 0 && !cmd->create)) return ISH32_COMMAND_NAME;
  RunningLock running;
  Callbacks cb = currentCallbacks();
  std::string charset = localeCharset();
  try {
    return cmd->create ? runCreate(*cmd, cb, charset, input, output)
                       : runRestore(*cmd, cb, charset, input);
  } catch (const std::bad_alloc&) {
    return ISH32_ENOUGH_MEMORY;
  } catch (...) {
    return cmd->create ? ISH32_CANNOT_CREATE : ISH32_CANNOT_WRITE;
  }
}

ISH32_API int16_t IshGetVersion(void) { return ISH32_VERSION; }

ISH32_API int16_t IshGetRunning(void) { return anyCallRunning() ? 1 : 0; }

ISH32_API int16_t IshFileList(const char* path, char* buffer, int32_t length) {
  if (!buffer || length <= 0) return ISH32_MORE_HEAP_MEMORY;
  buffer[0] = '\0';
  if (!path || !*path) return ISH32_COMMAND_NAME;
  RunningLock running;
  std::string charset = localeCharset();
  try {
    ListHandler handler(charset, currentCallbacks());
    DecodeOptions opts;
    opts.listOnly = true;
    opts.charset = charset.c_str();
    Result r = decodePath(path, handler, opts);
    if (r.status == Status::Cancelled) return ISH32_CANCELLED;
    if (!r.ok()) return restoreInputCode(r);
    std::optional<std::string> text = buildListText(path, handler.entries, size_t(length) - 1, charset);
    if (!text) return ISH32_MORE_HEAP_MEMORY;
    std::memcpy(buffer, text->data(), text->size());
    buffer[text->size()] = '\0';
    return ISH32_OK;
  } catch (const std::bad_alloc&) {
    return ISH32_ENOUGH_MEMORY;
  } catch (...) {
    return ISH32_CANNOT_READ;
  }
}

ISH32_API int16_t IshListFiles(const char* path, int fd, IshFileEntryCallback entry, void* user) {
  if (!entry) return ISH32_COMMAND_NAME;
  if ((!path || !*path) && fd < 0) return ISH32_COMMAND_NAME;
  RunningLock running;
  std::string charset = localeCharset();
  try {
    ListHandler handler(charset, currentCallbacks(), entry, user);
    DecodeOptions opts;
    opts.listOnly = true;
    opts.charset = charset.c_str();
    Result r = decodeInput(fd >= 0 ? nullptr : path, fd, handler, opts);
    if (r.status == Status::Cancelled) return ISH32_CANCELLED;
    return r.ok() ? ISH32_OK : restoreInputCode(r);
  } catch (const std::bad_alloc&) {
    return ISH32_ENOUGH_MEMORY;
  } catch (...) {
    return ISH32_CANNOT_READ;
  }
}

ISH32_API int16_t IshConfigDialog(uint32_t /*hwnd*/, char* buffer, int32_t /*mode*/) {
  if (buffer) buffer[0] = '\0';
  return ISH32_NOT_SUPPORT;
}

ISH32_API int16_t IshCheckArchive(const char* path, int32_t /*mode*/) {
  if (!path || !*path) return 0;
  RunningLock running;
  try {
    ListHandler handler(localeCharset(), currentCallbacks());
    DecodeOptions opts;
    opts.listOnly = true;
    Result r = decodePath(path, handler, opts);
    if (!r.ok() || handler.entries.empty()) return 0;
    for (const ListEntry& e : handler.entries)
      if (e.state == FileState::Damaged) return 0;
    return 1;
  } catch (...) {
    return 0;
  }
}

ISH32_API void IshSetQuestionCallback(IshQuestionCallback callback, void* user) {
  std::lock_guard<std::mutex> lock(gCallbackMutex);
  gCallbacks.question = callback;
  gCallbacks.questionUser = user;
}

ISH32_API void IshSetProgressCallback(IshProgressCallback callback, void* user) {
  std::lock_guard<std::mutex> lock(gCallbackMutex);
  gCallbacks.progress = callback;
  gCallbacks.progressUser = user;
}

ISH32_API const char* IshGetResultText(int16_t code) {
  // Converted once per code and charset; the strings live as long as the process.
  static std::mutex m;
  static std::map<std::pair<std::string, int16_t>, std::string> cache;
  std::string charset = localeCharset();
  std::lock_guard<std::mutex> lock(m);
  auto key = std::make_pair(charset, code);
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, fromUtf8(resultText(code), charset)).first;
  return it->second.c_str();
}

}  // extern "C"
