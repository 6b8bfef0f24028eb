// The create job: a file made into a text, written beside it, into a folder,
// onto the end of another text or straight to a descriptor of the host.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ansi.h"
#include "crc.h"
#include "iobuf.h"
#include "jobs.h"
#include "placement.h"
#include "results.h"
#include "rollback.h"
#include "volumes.h"

namespace ish32 {
namespace {

// Progress of `done` bytes from `from` of the call's total.
Progress progressOf(const Callbacks& cb, uint64_t from, uint64_t total) {
  if (!cb.progress) return {};
  return [cb, from, total](uint64_t done, uint64_t) { return tell(cb, from + done, total); };
}

// The code of a failed encode.
int16_t encodeFailure(const Result& r) {
  if (r.status == Status::DiskFull || r.status == Status::WriteError)
    return codeForErrno(r.sysErrno, Job::Create);
  return codeForStatus(r, Job::Create);
}

// Volume v's name: the single text's with its last three characters made
// "i" and v in two digits (a name too short for that gets them after a dot).
std::string volumeTarget(const std::string& single, unsigned v) {
  char tail[8];
  std::snprintf(tail, sizeof tail, "i%02u", v);
  std::string name = baseName(single);
  if (name.size() > 3) name.replace(name.size() - 3, 3, tail);
  else name += std::string(".") + tail;
  const size_t slash = single.rfind('/');
  return slash == std::string::npos ? name : single.substr(0, slash + 1) + name;
}

// One text to be put in place: a single one, or a volume of a set.
struct Output {
  std::string target, folder;
  bool exists = false;
  mode_t mode = 0;
  int old = -1;  // an append's old text, copied first
  uint64_t oldSize = 0;
  TempFile temp;
  ~Output() {
    if (old >= 0) close(old);
  }
};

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
  off_t base = 0;  // where the file's bytes start in the input
  if (given >= 0) {
    // A given descriptor is read from where it stands.
    off_t at = lseek(in, 0, SEEK_CUR);
    if (at > 0) {
      size = uint64_t(at) < size ? size - uint64_t(at) : 0;
      base = at;
    }
  }

  // A set when the text would be longer than the lines asked for.
  VolumeSet set;
  if (cmd.volumeLines) {
    const std::optional<VolumeCut> cut = cutVolumes(size, cmd.coding, cmd.titleInterval, cmd.volumeLines);
    if (!cut) return ISH32_COMMAND_NAME;
    if (cut->count > 1) {
      if (cut->count > kMostVolumes || size >= (uint64_t{1} << 32)) return ISH32_NOT_SUPPORT;
      set.volumeBytes = cut->volumeBytes;
      set.count = cut->count;
    }
  }
  const bool isSet = set.count > 1;
  const unsigned texts = isSet ? set.count : 1;
  // a set's input is read twice: once for the sums, once for the texts
  const uint64_t total = isSet ? 2 * size : size;

  const HeaderName hn = makeHeaderName(baseName(cmd.input), charset.c_str());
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

  // The sums every volume's header carries: a first pass over the file.
  auto sum = [&]() -> int16_t {
    if (!isSet) return ISH32_OK;
    if (lseek(in, base, SEEK_SET) != base) return ISH32_CANNOT_OPEN_INPUT;
    const Result r = sumVolumes(set, size, fdReader(in, size), progressOf(cb, 0, total));
    return r.ok() ? ISH32_OK : encodeFailure(r);
  };
  // Text v (1-based; the single text is 1) into out.
  auto encodeTo = [&](int out, unsigned v) {
    Encoder enc(fdWriter(out), params);
    if (!isSet) return enc.encode(src, fdReader(in), progressOf(cb, 0, total));
    const uint64_t from = uint64_t{v - 1} * set.volumeBytes;
    const uint64_t bytes = v < set.count ? set.volumeBytes : size - from;
    if (lseek(in, base + off_t(from), SEEK_SET) != base + off_t(from)) return Result{Status::ReadError, errno};
    // the bytes read again must be those summed: a file changed meanwhile
    // would make volumes whose sums lie
    Crc16 again;
    const Reader read = fdReader(in, bytes);
    const Reader summed = [&](uint8_t* buf, size_t n) {
      const long r = read(buf, n);
      if (r > 0) again.update(buf, size_t(r));
      return r;
    };
    const Result r = enc.encodeVolume(src, set, v, summed, progressOf(cb, size + from, total));
    if (r.ok() && again.value() != set.volumeCrc16[v - 1]) return Result{Status::ReadError, EIO};
    return r;
  };

  if (output >= 0) {
    // Straight out as it is made, volume after volume: nothing to place, nothing to replace.
    if (cmd.folder || cmd.appendTo) return ISH32_COMMAND_NAME;
    struct stat outSt{};
    if (fstat(output, &outSt) == 0 && outSt.st_dev == inSt.st_dev && outSt.st_ino == inSt.st_ino)
      return ISH32_CANNOT_CREATE;
    if (const int16_t code = sum(); code != ISH32_OK) return code;
    for (unsigned v = 1; v <= texts; ++v) {
      const Result r = encodeTo(output, v);
      if (!r.ok()) return encodeFailure(r);
    }
    return ISH32_OK;
  }

  const bool append = cmd.appendTo.has_value();
  const std::string single = append ? *cmd.appendTo
                                    : joinPath(cmd.folder ? *cmd.folder : folderOf(cmd.input),
                                               ishNameFor(baseName(cmd.input)));
  if (!isFolder(folderOf(single))) return ISH32_DIRECTORY;

  std::vector<Output> outs(texts);
  for (unsigned v = 1; v <= texts; ++v) {
    outs[v - 1].target = isSet ? volumeTarget(single, v) : single;
    outs[v - 1].folder = folderOf(outs[v - 1].target);
  }
  // The target of `o` is not made, for `code`.
  auto leave = [&](const Output& o, int16_t code, int err = 0, bool inFolder = false) {
    notify(cb, code, o.target, err, inFolder);
    return code;
  };
  auto folderCode = [&](const Output& o, int err) {
    const int16_t code = placingCode(err, o.folder, Job::Create);
    return leave(o, code, err, code == ISH32_READ_ONLY || code == ISH32_DIRECTORY || code == ISH32_DISK_FULL);
  };
  // Whether the file there may be replaced (ISH32_OK), or why not. An
  // append keeps it open: its text goes first into the new file.
  auto mayReplace = [&](Output& o) -> int16_t {
    struct stat real{};
    if (stat(o.target.c_str(), &real) != 0) return folderCode(o, errno);
    if (!S_ISREG(real.st_mode)) return leave(o, ISH32_CANNOT_CREATE, S_ISDIR(real.st_mode) ? EISDIR : ENXIO);
    // The input itself: writing would destroy what is being read.
    if (real.st_dev == inSt.st_dev && real.st_ino == inSt.st_ino) return leave(o, ISH32_CANNOT_CREATE);
    if (isReadOnly(o.target, real))
      return leave(o, ISH32_READ_ONLY, EACCES, access(o.folder.c_str(), W_OK | X_OK) != 0);
    if (append) {
      struct stat oldSt{};
      o.old = openRegularInput(o.target, oldSt);
      if (o.old < 0) return errno == ENXIO ? leave(o, ISH32_CANNOT_CREATE, ENXIO) : folderCode(o, errno);
      // what is read is what was checked, up to the size it had
      if (oldSt.st_dev != real.st_dev || oldSt.st_ino != real.st_ino) return leave(o, ISH32_CANNOT_CREATE);
      o.oldSize = uint64_t(oldSt.st_size);
      o.mode = real.st_mode & 07777;
      return ISH32_OK;
    }
    if (!cb.question) return leave(o, ISH32_ALREADY_EXIST);
    std::string q = fromUtf8("「", charset) + o.target + fromUtf8("」は既に存在します。\n上書きしますか？", charset);
    if (!ask(cb, q)) return leave(o, ISH32_USER_CANCEL);
    return ISH32_OK;
  };
  for (Output& o : outs) {
    o.mode = defaultFileMode();
    struct stat outSt{};
    o.exists = lstat(o.target.c_str(), &outSt) == 0;
    if (o.exists && S_ISLNK(outSt.st_mode)) {
      // Write where the link points, and keep the link.
      if (char* real = realpath(o.target.c_str(), nullptr)) {
        o.target = real;
        free(real);
        o.folder = folderOf(o.target);
      }
      o.exists = lstat(o.target.c_str(), &outSt) == 0;
    }
    if (o.exists) {
      if (const int16_t code = mayReplace(o); code != ISH32_OK) return code;
    }
  }

  // Every text is written before any is placed.
  if (const int16_t code = sum(); code != ISH32_OK) return code;
  std::set<std::string> swept;
  std::map<std::string, FlushGroup> flushes;  // a set's volumes put on disk together, by folder
  for (unsigned v = 1; v <= texts; ++v) {
    Output& o = outs[v - 1];
    if (swept.insert(o.folder).second) removeLeftovers(o.folder);
    if (!o.temp.create(o.folder, baseName(o.target))) return folderCode(o, errno);
    if (o.old >= 0) {
      // The old text goes into the new file first: until the rename the old
      // file is never written to.
      if (int err = copyAll(o.old, o.temp.fd(), o.oldSize); err != 0) return folderCode(o, err);
    }
    const Result r = encodeTo(o.temp.fd(), v);
    if (!r.ok()) {
      const int16_t code = encodeFailure(r);
      const bool written = r.status == Status::DiskFull || r.status == Status::WriteError;
      return written ? leave(o, code, r.sysErrno, code == ISH32_DISK_FULL) : code;
    }
    if (isSet) {
      if (int err = o.temp.setAttributes(o.mode, std::nullopt); err != 0) return folderCode(o, err);
      flushes[o.folder].started(o.temp);
    }
  }
  // A stop heard while the texts are flushed and put in place still counts:
  // the old files come back, and no volume of the set stays.
  auto goOn = [&] { return tell(cb, total, total); };
  Rollback rollback;
  auto undone = [&](int16_t code) {
    rollback.undo();
    return code;
  };
  // Puts o in place by `put` (0, an errno, ECANCELED when stopped); a file
  // another process made of that name since is judged as if it had been there.
  auto place = [&](Output& o, const std::function<int()>& put) -> int16_t {
    for (int attempt = 0;; ++attempt) {
      // a set's later volume may fail: an old file is kept aside whenever
      // it may have to come back
      if (o.exists && (cb.progress || isSet)) {
        if (int err = rollback.keepAside(o.target); err != 0) return folderCode(o, err);
      }
      const int err = put();
      if (err == 0) {
        rollback.placed(o.target);
        return ISH32_OK;
      }
      if (err == ECANCELED) return ISH32_CANCELLED;
      if (err == EEXIST && !o.exists && !append && attempt < 16) {
        o.exists = true;
        if (const int16_t code = mayReplace(o); code != ISH32_OK) return code;
        continue;
      }
      return err == EEXIST ? leave(o, append ? ISH32_CANNOT_CREATE : ISH32_ALREADY_EXIST, EEXIST)
                           : folderCode(o, err);
    }
  };
  if (isSet) {
    // Every volume on disk before any gets its name (a flush for them all
    // where the file system allows), the folder flushed once after the last.
    for (auto& [folder, group] : flushes) {
      std::vector<TempFile*> files;
      std::vector<const Output*> of;
      for (Output& o : outs)
        if (o.folder == folder) {
          files.push_back(&o.temp);
          of.push_back(&o);
        }
      std::vector<int> errs;
      group.flush(files, errs);
      for (size_t i = 0; i < errs.size(); ++i)
        if (errs[i] != 0) return folderCode(*of[i], errs[i]);
    }
    if (!goOn()) return ISH32_CANCELLED;
  }
  for (Output& o : outs) {
    const int16_t code =
        isSet ? place(o, [&] { return o.temp.name(o.target, o.exists); })
              : place(o, [&] { return o.temp.commit(o.target, o.exists, o.mode, std::nullopt, true, goOn); });
    if (code != ISH32_OK) return undone(code);
  }
  for (const auto& [folder, group] : flushes)
    if (const int err = syncFolder(folder); err != 0) return undone(folderCode(outs.front(), err));
  if (!goOn()) return undone(ISH32_CANCELLED);
  return ISH32_OK;
}

}  // namespace ish32
