// The decoder over arbitrary bytes: listed and restored in memory through the
// codec, on the calling thread and with the read-ahead threads, and restored
// and listed through the exported calls into a scratch folder. A file the
// decoder calls good has the size its header gives, both ways give the same
// files, outcomes and bytes, and every restored name stays inside the folder.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec.h"
#include "ish32.h"

namespace {

// The folders of runs that ended without their clean-up (a finding aborts).
void removeStaleScratch(const std::string& base) {
  DIR* d = opendir(base.c_str());
  if (!d) return;
  while (const dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n.rfind("ish32-fuzz-", 0) != 0) continue;
    const pid_t pid = static_cast<pid_t>(std::atol(n.c_str() + 11));
    if (pid <= 0 || kill(pid, 0) == 0 || errno == EPERM) continue;
    const std::string dir = base + "/" + n;
    struct stat st{};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
    if (DIR* out = opendir((dir + "/out").c_str())) {
      while (const dirent* f = readdir(out)) unlink((dir + "/out/" + f->d_name).c_str());
      closedir(out);
    }
    rmdir((dir + "/out").c_str());
    for (const char* f : {"/input.txt", "/ish32.lock"}) unlink((dir + f).c_str());
    rmdir(dir.c_str());
  }
  closedir(d);
}

// A folder of its own for each run of the calls, gone again after it: a
// stopped or crashed fuzzer leaves at most one, which the next start removes.
struct Scratch {
  std::string dir, text, out;
  Scratch() {
    // tmpfs where there is one: every restored file is flushed to disk
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
    removeStaleScratch(base);
    dir = std::string(base) + "/ish32-fuzz-" + std::to_string(getpid());
    text = dir + "/input.txt";
    out = dir + "/out";
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);  // the busy lock, our own
    setenv("ISH32_CHARSET", "UTF-8", 1);
  }
  void open() {
    if (mkdir(dir.c_str(), 0700) != 0 || mkdir(out.c_str(), 0700) != 0) abort();
  }
  // Removes what the calls left. Anything but plain files in out/, or
  // anything beside out/ but the input and the lock, is a name that escaped.
  void close() {
    for (const std::string& folder : {out, dir}) {
      DIR* d = opendir(folder.c_str());
      if (!d) abort();
      while (const dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n == "." || n == ".." || (folder == dir && n == "out")) continue;
        if (folder == dir && n != "input.txt" && n != "ish32.lock") abort();
        struct stat st{};
        const std::string p = folder + "/" + n;
        if (lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) abort();
        unlink(p.c_str());
      }
      closedir(d);
      if (rmdir(folder.c_str()) != 0) abort();
    }
  }
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

// Records what a decode reports, and checks it as it comes: never more
// bytes than the header says, never a good file that is short.
class Recorder : public ish32::DecodeHandler {
 public:
  explicit Recorder(bool listing) : listing_(listing) {}
  bool begin(const ish32::FileInfo& info) override {
    files.push_back({info.size, {}, {}});
    return true;
  }
  int write(const uint8_t* d, size_t n) override {
    File& f = files.back();
    f.data.insert(f.data.end(), d, d + n);
    if (f.data.size() > f.expected) abort();  // more than the header said
    return 0;
  }
  void end(const ish32::FileInfo&, const ish32::FileResult& r) override {
    File& f = files.back();
    f.result = r;
    if (r.good() && !listing_ && f.data.size() != f.expected) abort();  // good, yet short
  }
  struct File {
    uint64_t expected;
    ish32::FileResult result;
    std::vector<uint8_t> data;
  };
  std::vector<File> files;

 private:
  bool listing_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t pos = 0;
  const ish32::Reader in = [&](uint8_t* buf, size_t n) -> long {
    const size_t k = std::min(n, size - pos);
    std::memcpy(buf, data + pos, k);
    pos += k;
    return static_cast<long>(k);
  };
  // On the calling thread, and with the read-ahead threads in small pieces:
  // the same files, outcomes and bytes.
  for (bool list : {false, true}) {
    Recorder alone(list), ahead(list);
    ish32::DecodeOptions o;
    o.listOnly = list;
    o.readAheadWorkers = 0;
    pos = 0;
    const ish32::Result a = ish32::decodeStream(in, size, alone, o);
    o.readAheadWorkers = 2;
    o.readAheadPiece = 512 + size % 4096;
    pos = 0;
    const ish32::Result b = ish32::decodeStream(in, size, ahead, o);
    if (a.status != b.status || alone.files.size() != ahead.files.size()) abort();
    for (size_t i = 0; i < alone.files.size(); ++i) {
      const auto &x = alone.files[i], &y = ahead.files[i];
      if (x.result.outcome != y.result.outcome || x.result.repairedRecords != y.result.repairedRecords ||
          x.data != y.data)
        abort();
    }
  }

  Scratch& s = scratch();
  s.open();
  const int fd = ::open(s.text.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) abort();
  ::close(fd);
  Ish(0, (s.text + " /f=" + s.out + " /a").c_str());
  std::vector<char> list(4096, ' ');
  IshFileList(s.text.c_str(), list.data(), static_cast<int32_t>(list.size()));
  if (std::memchr(list.data(), 0, list.size()) == nullptr) abort();  // the list always ends in NUL
  s.close();
  return 0;
}
