// Where files go: output names, safe names from headers, patterns, and
// temporary files that are renamed into place only when complete.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ish32 {

std::string baseName(std::string_view path);   // after the last "/"
std::string folderOf(std::string_view path);   // "." when there is no "/"; "/" for the root
std::string joinPath(std::string_view folder, std::string_view name);

// The ISH file named after an input: its last extension replaced by ".ish"
// ("x.tar.gz" -> "x.tar.ish", "README" -> "README.ish", ".hidden" -> ".ish").
std::string ishNameFor(std::string_view inputName);

// A name from an ISH header made safe to create inside one folder: "/",
// "\", ":" and control bytes become "_"; "", "." and ".." become "_", "_"
// and "__"; longer than a file system name allows is cut (whole characters).
std::string safeFileName(std::string_view name, const std::string& charset);

// "*" any run of characters, "?" one character; ASCII letters match either case.
bool matchPattern(std::string_view pattern, std::string_view name, const std::string& charset);

// An existing folder (a link to one counts).
bool isFolder(const std::string& path);

// Both paths name one existing file (same device and inode).
bool sameFile(const std::string& a, const std::string& b);

// Read-only for us: no write permission bit, or access() says no.
bool isReadOnly(const std::string& path, const struct stat& st);

// 0666 less this process's umask (read without changing it).
mode_t defaultFileMode();

// Our temporary names: "." + the target's name + ".ish32-" + our pid + "-" +
// a tail, hidden beside the target.
std::string tempName(std::string_view forName, std::string_view tail);

// The hidden name of a set's pending piece: "." + the file's name +
// ".ish32-set-" + tail (the set's identity); never taken for a leftover.
std::string pieceName(std::string_view forName, std::string_view tail);

// What a killed call may have left in `folder`: files of our temporary names
// that belong to this user, whose process no longer runs and that no one
// holds locked. Removed; everything else stays. Called by each call before
// it writes into a folder.
void removeLeftovers(const std::string& folder);

// A temporary file beside its target: unnamed where the file system allows
// (nothing stays even when the process is killed), else one of our hidden
// names, locked while it is open. Nothing of it stays unless it is named
// (commit() or name()); what a killed process left, the next call removes.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Made in `folder` with mode 0600; false with errno set. `unnamed` false
  // takes the hidden name at once.
  bool create(const std::string& folder, std::string_view forName, bool unnamed = true);
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // Sets mode and (if given) mtime, and renames over `target`. With sync the
  // file is flushed to disk before it gets the name and the folder after, so
  // that a power loss after a success cannot leave a short file. With replace
  // false an existing target is never touched: errno EEXIST. goOn, when
  // given, is asked once the file is on disk, before it gets the name:
  // false leaves the target alone (ECANCELED). A commit that failed may be
  // tried again. Returns 0 or an errno value.
  int commit(const std::string& target, bool replace, mode_t mode,
             std::optional<time_t> mtime, bool sync, const std::function<bool()>& goOn = {});

  // The steps of commit() one by one, for files put on disk together
  // (FlushGroup) before each is named: its mode and mtime; then the
  // name, which flushes nothing (the caller has put the file on disk
  // before, and flushes the folder after). A name that failed may be tried
  // again. 0 or an errno value.
  int setAttributes(mode_t mode, std::optional<time_t> mtime);
  int name(const std::string& target, bool replace);
  // Its device and inode (before it is named: naming closes it); false when unknown.
  bool identity(dev_t& dev, ino_t& ino) const;
  void discard();

 private:
  int fd_ = -1;
  std::string path_;     // empty for an unnamed file
  std::string folder_;
  std::string forName_;
  bool locked_ = false;  // taken once the file has one of our names, even for a moment
};

// Files of one folder, written whole with their attributes set, put on
// disk together before any of them gets its name: on a file system whose
// syncfs() flushes everything and tells a failed write (ext4, XFS, Btrfs,
// F2FS), one syncfs() for them all and then each file's own write errors
// read; on tmpfs nothing (there is no disk); for a few files, and on other
// file systems, a flush of each, the writes of each started as it is done
// (syncfs() would wait for every other writer's files too).
class FlushGroup {
 public:
  // A file written whole: its writes start where the flush goes file by file.
  void started(const TempFile& file);
  // Puts the data of `files` on disk; errs gets 0 or the errno of each
  // file, in their order.
  void flush(const std::vector<TempFile*>& files, std::vector<int>& errs);

 private:
  enum class Kind { Unknown, NoDisk, Whole, EachFile };
  Kind kindFor(int fd);
  Kind kind_ = Kind::Unknown;  // of the folder's file system, once seen
};

// Flushes the folder's entries, so that new names survive a power loss.
// 0, or EIO when a write failed (a file system that cannot flush a folder
// is no failure).
int syncFolder(const std::string& folder);

// Copies srcFd from its start to dstFd: `limit` bytes at most (a file that
// grows while it is read is not followed). 0 or an errno value.
int copyAll(int srcFd, int dstFd, uint64_t limit = UINT64_MAX);

// Opens an input for reading without waiting for anyone: a FIFO, a device or
// a socket is refused before a byte is read (EISDIR for a folder, ENXIO for
// the rest), as is anything that is not a regular file. Gives the
// descriptor, or -1 with errno set; `st` gets its fstat.
int openRegularInput(const std::string& path, struct stat& st);

// An input descriptor closed when it goes out of scope: declared before the
// reader that uses it, it outlives the reader's threads.
struct InputFd {
  explicit InputFd(int d) : fd(d) {}
  ~InputFd() {
    if (fd >= 0) ::close(fd);
  }
  InputFd(const InputFd&) = delete;
  InputFd& operator=(const InputFd&) = delete;
  const int fd;
};

}  // namespace ish32
