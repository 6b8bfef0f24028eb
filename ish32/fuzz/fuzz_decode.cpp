// The decoder over arbitrary bytes: listed and restored in memory through the
// codec, and restored and listed through the exported calls into a scratch
// folder. A file the decoder calls good has the size its header gives, and
// every restored name stays inside the folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec.h"
#include "ish32.h"

namespace {

struct Scratch {
  std::string dir, text, out;
  Scratch() {
    // tmpfs where there is one: every restored file is flushed to disk
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
    std::string t = std::string(base) + "/ish32-fuzz-XXXXXX";
    if (!mkdtemp(t.data())) abort();
    dir = t;
    text = dir + "/input.txt";
    out = dir + "/out";
    mkdir(out.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);  // the busy lock, our own
    setenv("ISH32_CHARSET", "UTF-8", 1);
  }
  ~Scratch() {
    empty();
    rmdir(out.c_str());
    unlink(text.c_str());
    unlink((dir + "/ish32.lock").c_str());
    rmdir(dir.c_str());
  }
  // Removes what a call put into out/; anything that is not a plain file
  // there, or anything beside it, is a name that escaped.
  void empty() {
    DIR* d = opendir(out.c_str());
    if (!d) abort();
    while (const dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      struct stat st{};
      const std::string p = out + "/" + n;
      if (lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) abort();
      unlink(p.c_str());
    }
    closedir(d);
  }
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

class Checker : public ish32::DecodeHandler {
 public:
  explicit Checker(bool listing) : listing_(listing) {}
  bool begin(const ish32::FileInfo& info) override {
    size_ = 0;
    expected_ = info.size;
    return true;
  }
  int write(const uint8_t*, size_t n) override {
    size_ += n;
    if (size_ > expected_) abort();  // more than the header said
    return 0;
  }
  void end(const ish32::FileInfo&, const ish32::FileResult& r) override {
    if (r.good() && !listing_ && size_ != expected_) abort();  // good, yet short
  }

 private:
  bool listing_;
  uint64_t size_ = 0, expected_ = 0;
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
  for (bool list : {false, true}) {
    pos = 0;
    Checker c(list);
    ish32::DecodeOptions o;
    o.listOnly = list;
    ish32::decodeStream(in, size, c, o);
  }

  Scratch& s = scratch();
  const int fd = open(s.text.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) abort();
  close(fd);
  Ish(0, (s.text + " /f=" + s.out + " /a").c_str());
  std::vector<char> list(4096, ' ');
  IshFileList(s.text.c_str(), list.data(), static_cast<int32_t>(list.size()));
  if (std::memchr(list.data(), 0, list.size()) == nullptr) abort();  // the list always ends in NUL
  s.empty();
  return 0;
}
