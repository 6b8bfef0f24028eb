// Small helpers shared by the tests of the exported calls.
#pragma once

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "ish32.h"

namespace ish32::testing {

inline std::string vectorPath(const std::string& rel) { return std::string(ISH32_VECTORS_DIR) + "/" + rel; }

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline bool exists(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0;
}

// Every entry of a folder, hidden ones included.
inline std::set<std::string> entriesOf(const std::string& dir) {
  std::set<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") out.insert(n);
    }
    closedir(d);
  }
  return out;
}

inline void removeTree(const std::string& path) {
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    chmod(path.c_str(), 0700);
    for (const std::string& n : entriesOf(path)) removeTree(path + "/" + n);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// Everything a folder shows: names, bytes, mode and modification time.
struct Entry {
  std::string bytes;
  mode_t mode;
  int64_t mtimeNs;
  bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

inline Snapshot snapshot(const std::string& dir) {
  Snapshot s;
  for (const std::string& n : entriesOf(dir)) {
    struct stat st{};
    lstat((dir + "/" + n).c_str(), &st);
    s[n] = {readFile(dir + "/" + n), st.st_mode, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  }
  return s;
}

// Bytes that no coding shortens, the same for the same seed.
inline std::string noise(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    s[i] = char(seed);
  }
  return s;
}

// Runs a line in a child whose files may not grow beyond `limit` bytes
// (writes past it fail with EFBIG); gives the child's result code.
inline int16_t runWithFileSizeLimit(const std::string& line, rlim_t limit) {
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    int16_t code = Ish(0, line.c_str());
    _exit(code == 0 ? 0 : static_cast<uint16_t>(code) & 0xFF);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 0 ? int16_t(0) : int16_t(0x8000 | WEXITSTATUS(status));
}

// A fresh folder, removed again at the end; the runtime folder of the busy
// lock and the charset of the calls are the test's own.
class CallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/ish32-calls-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    ASSERT_EQ(mkdir((dir_ + "/run").c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
    setenv("ISH32_CHARSET", "UTF-8", 1);
    setenv("TZ", "JST-9", 1);
    tzset();
  }
  void TearDown() override { removeTree(dir_); }
  std::string path(const std::string& rel) const { return dir_ + "/" + rel; }
  std::string mkdirIn(const std::string& rel) const {
    std::string p = path(rel);
    mkdir(p.c_str(), 0755);
    return p;
  }

  std::string dir_;
};

}  // namespace ish32::testing
