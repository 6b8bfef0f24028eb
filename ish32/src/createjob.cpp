// The create job: a file made into a text, written beside it, into a folder,
// onto the end of another text or straight to a descriptor of the host.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "ansi.h"
#include "iobuf.h"
#include "jobs.h"
#include "placement.h"
#include "results.h"
#include "rollback.h"

namespace ish32 {
namespace {

Progress progressOf(const Callbacks& cb) {
  if (!cb.progress) return {};
  return [cb](uint64_t done, uint64_t total) { return tell(cb, done, total); };
}

// The code of a failed encode.
int16_t encodeFailure(const Result& r) {
  if (r.status == Status::DiskFull || r.status == Status::WriteError)
    return codeForErrno(r.sysErrno, Job::Create);
  return codeForStatus(r, Job::Create);
}

}  // namespace

int16_t runCreate(const Command& cmd, const Callbacks& cb, const std::string& charset, int given, int output) {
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
  // The target is not made, for `code`.
  auto leave = [&](int16_t code, int err = 0, bool inFolder = false) {
    notify(cb, code, target, err, inFolder);
    return code;
  };
  auto folderCode = [&](int err) {
    const int16_t code = placingCode(err, folder, Job::Create);
    return leave(code, err, code == ISH32_READ_ONLY || code == ISH32_DIRECTORY || code == ISH32_DISK_FULL);
  };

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
  // Whether the file there may be replaced (ISH32_OK), or why not. An
  // append keeps it open: its text goes first into the new file.
  auto mayReplace = [&]() -> int16_t {
    struct stat real{};
    if (stat(target.c_str(), &real) != 0) return folderCode(errno);
    if (!S_ISREG(real.st_mode)) return leave(ISH32_CANNOT_CREATE, S_ISDIR(real.st_mode) ? EISDIR : ENXIO);
    // The input itself: writing would destroy what is being read.
    if (real.st_dev == inSt.st_dev && real.st_ino == inSt.st_ino) return leave(ISH32_CANNOT_CREATE);
    if (isReadOnly(target, real))
      return leave(ISH32_READ_ONLY, EACCES, access(folder.c_str(), W_OK | X_OK) != 0);
    if (append) {
      struct stat oldSt{};
      old = openRegularInput(target, oldSt);
      if (old < 0) return errno == ENXIO ? leave(ISH32_CANNOT_CREATE, ENXIO) : folderCode(errno);
      // what is read is what was checked, up to the size it had
      if (oldSt.st_dev != real.st_dev || oldSt.st_ino != real.st_ino) return leave(ISH32_CANNOT_CREATE);
      oldSize = uint64_t(oldSt.st_size);
      mode = real.st_mode & 07777;
      return ISH32_OK;
    }
    if (!cb.question) return leave(ISH32_ALREADY_EXIST);
    std::string q = fromUtf8("「", charset) + target + fromUtf8("」は既に存在します。\n上書きしますか？", charset);
    if (!ask(cb, q)) return leave(ISH32_USER_CANCEL);
    return ISH32_OK;
  };
  if (exists) {
    if (const int16_t code = mayReplace(); code != ISH32_OK) return code;
  }

  removeLeftovers(folder);
  TempFile temp;
  if (!temp.create(folder, baseName(target))) return folderCode(errno);
  if (old >= 0) {
    // The old text goes into the new file first: until the rename the old
    // file is never written to.
    if (int err = copyAll(old, temp.fd(), oldSize); err != 0) return folderCode(err);
  }

  Result r = encodeTo(temp.fd());
  if (!r.ok()) {
    const int16_t code = encodeFailure(r);
    const bool written = r.status == Status::DiskFull || r.status == Status::WriteError;
    return written ? leave(code, r.sysErrno, code == ISH32_DISK_FULL) : code;
  }
  // A stop heard while the text is flushed and put in place still counts:
  // the old file comes back.
  auto goOn = [&] { return tell(cb, size, size); };
  Rollback rollback;
  for (int attempt = 0;; ++attempt) {
    if (exists && cb.progress) {
      if (int err = rollback.keepAside(target); err != 0) return folderCode(err);
    }
    const int err = temp.commit(target, exists, mode, std::nullopt, true, goOn);
    if (err == 0) break;
    if (err == ECANCELED) return ISH32_CANCELLED;
    // Another process made a file of that name since: judged as if it had been there.
    if (err == EEXIST && !exists && !append && attempt < 16) {
      exists = true;
      if (const int16_t code = mayReplace(); code != ISH32_OK) return code;
      continue;
    }
    return err == EEXIST ? leave(append ? ISH32_CANNOT_CREATE : ISH32_ALREADY_EXIST, EEXIST) : folderCode(err);
  }
  rollback.placed(target);
  if (!goOn()) {
    rollback.undo();
    return ISH32_CANCELLED;
  }
  return ISH32_OK;
}

}  // namespace ish32
