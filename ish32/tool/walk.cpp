#include "walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

namespace ish32tool {

namespace {

std::string join(const std::string& folder, const char* name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

}  // namespace

FolderWalk filesUnder(const std::string& folder) {
  FolderWalk out;
  // A folder met twice (a bind mount of one above it) is read once.
  std::set<std::pair<dev_t, ino_t>> seen;
  std::vector<std::pair<std::string, bool>> todo{{folder, true}};  // path, given by the user
  while (!todo.empty()) {
    auto [path, top] = std::move(todo.back());
    todo.pop_back();
    // O_NOFOLLOW: a folder swapped for a link since it was listed is not entered.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (top ? 0 : O_NOFOLLOW));
    struct stat st{};
    if (fd < 0 || fstat(fd, &st) != 0) {
      const int err = errno;
      if (fd >= 0) close(fd);
      // a folder gone, or swapped for a link or a file, since it was listed
      if (!top && (err == ELOOP || err == ENOTDIR || err == ENOENT)) continue;
      out.problems.push_back({path, err});
      continue;
    }
    if (!seen.insert({st.st_dev, st.st_ino}).second) {
      close(fd);
      continue;
    }
    DIR* dir = fdopendir(fd);
    if (!dir) {
      out.problems.push_back({path, errno});
      close(fd);
      continue;
    }
    for (;;) {
      errno = 0;
      const dirent* e = readdir(dir);
      if (!e) {
        if (errno) out.problems.push_back({path, errno});
        break;
      }
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat es{};
      if (fstatat(fd, e->d_name, &es, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
      if (S_ISDIR(es.st_mode)) todo.push_back({join(path, e->d_name), false});
      else if (S_ISREG(es.st_mode)) out.files.push_back(join(path, e->d_name));
    }
    closedir(dir);
  }
  std::sort(out.files.begin(), out.files.end());
  std::sort(out.problems.begin(), out.problems.end(),
            [](const FolderWalk::Problem& a, const FolderWalk::Problem& b) { return a.path < b.path; });
  return out;
}

}  // namespace ish32tool
