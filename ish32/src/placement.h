// Where files go: output names, safe names from headers, patterns, and
// temporary files that are renamed into place only when complete.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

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

// Both paths name one existing file (same device and inode).
bool sameFile(const std::string& a, const std::string& b);

// Read-only for us: no write permission bit, or access() says no.
bool isReadOnly(const std::string& path, const struct stat& st);

// 0666 less this process's umask (read without changing it).
mode_t defaultFileMode();

// A temporary file beside its target: unnamed where the file system allows
// (nothing stays even when the process is killed), else a hidden name.
// Nothing of it stays unless commit() succeeds.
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

  // Sets mode and (if given) mtime, optionally flushes to disk, and renames
  // over `target`. With replace false an existing target is never touched:
  // errno EEXIST. Returns 0 or an errno value.
  int commit(const std::string& target, bool replace, mode_t mode,
             std::optional<time_t> mtime, bool sync);
  void discard();

 private:
  int fd_ = -1;
  std::string path_;     // empty for an unnamed file
  std::string folder_;
  std::string forName_;
};

// Copies everything of srcFd (from its start) to dstFd. 0 or an errno value.
int copyAll(int srcFd, int dstFd);

}  // namespace ish32
