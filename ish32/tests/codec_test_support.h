// Helpers shared by the codec tests.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec.h"

namespace ish32::test {

using Bytes = std::vector<uint8_t>;

// The vectors' folder is fixed at build time by the macro ISH32_VECTORS_DIR, so the tests do not
// depend on the current directory as long as that path is absolute.
inline std::string vectorsDir() { return ISH32_VECTORS_DIR; }

// A file that cannot be opened gives the same empty result as an empty file; no error is raised
// here.
inline Bytes readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

inline void writeFile(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The reader borrows b, so b must outlive it. With 10 bytes and a request of 8 at a time it
// returns 8, then 2, then 0 for the end.
inline Reader memReader(const Bytes& b) {
  // Held through a shared pointer, so copies of the returned function advance one common position.
  auto pos = std::make_shared<size_t>(0);
  return [&b, pos](uint8_t* buf, size_t n) -> long {
    const size_t k = std::min(n, b.size() - *pos);
    std::memcpy(buf, b.data() + *pos, k);
    *pos += k;
    return static_cast<long>(k);
  };
}

// Output is appended and never cleared, so several files encoded through one writer follow each
// other in out, which must outlive the writer.
inline Writer memWriter(Bytes& out) {
  return [&out](const uint8_t* d, size_t n) -> int {
    out.insert(out.end(), d, d + n);
    return 0;
  };
}

// The vectors' time stamp: 2024-05-06 07:08:10 JST.
inline DosStamp vectorStamp() { return DosStamp{0x58A63905u, -32400}; }

// A failed encode returns an empty vector, discarding whatever was written before the error.
inline Bytes encodeBytes(const Bytes& input, std::string_view localName, const EncodeParams& p,
                         const char* charset = "UTF-8", DosStamp stamp = vectorStamp()) {
  Bytes out;
  Encoder enc(memWriter(out), p);
  const HeaderName hn = makeHeaderName(localName, charset);
  EncodeSource src{hn.packed, hn.titleName, input.size(), stamp};
  const Result r = enc.encode(src, memReader(input));
  if (!r.ok()) out.clear();
  return out;
}

struct Restored {
  FileInfo info;
  FileResult result;
  Bytes data;
};

// Collects every file of a decode in memory.
class Collector : public DecodeHandler {
 public:
  std::vector<Restored> files;
  // The entry pushed here is the one write and end reach through back(), so begin has to come
  // before them for each file.
  bool begin(const FileInfo& info) override {
    files.push_back({info, {}, {}});
    return true;
  }
  int write(const uint8_t* d, size_t n) override {
    files.back().data.insert(files.back().data.end(), d, d + n);
    return 0;
  }
  void end(const FileInfo&, const FileResult& r) override { files.back().result = r; }
};

inline std::vector<Restored> decodeBytes(const Bytes& text, Result* status = nullptr,
                                         const DecodeOptions& o = {}) {
  Collector c;
  const Result r = decodeStream(memReader(text), text.size(), c, o);
  if (status) *status = r;
  // A member of a local object is not moved implicitly on return; without the move the restored
  // data would be copied.
  return std::move(c.files);
}

inline std::vector<Restored> decodeFile(const std::string& path, Result* status = nullptr,
                                        const DecodeOptions& o = {}) {
  Collector c;
  const Result r = decodePath(path, c, o);
  if (status) *status = r;
  return std::move(c.files);
}

// The same seed gives the same bytes on every run. A seed of 0 would stay 0 and give zero bytes
// throughout, so callers pass a nonzero one.
inline Bytes xorshift(uint32_t seed, size_t size) {
  Bytes b;
  b.reserve(size + 4);
  uint32_t x = seed;
  while (b.size() < size) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Each word goes out low byte first, four bytes at a time, so the loop can overshoot: size 7
    // takes two words, 8 bytes, and the resize drops the last.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(x >> (8 * i)));
  }
  b.resize(size);
  return b;
}

// Splits a text into its lines (without LF).
inline std::vector<std::string> linesOf(const Bytes& b) {
  std::vector<std::string> out;
  std::string cur;
  for (uint8_t c : b) {
    if (c == '\n') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(static_cast<char>(c));
    }
  }
  // A last line without LF is kept, while a final LF adds no empty line: both "a\nb" and "a\nb\n"
  // give two lines.
  if (!cur.empty()) out.push_back(cur);
  return out;
}

inline Bytes joinLines(const std::vector<std::string>& lines, std::string_view end = "\n") {
  Bytes b;
  for (const auto& l : lines) {
    b.insert(b.end(), l.begin(), l.end());
    b.insert(b.end(), end.begin(), end.end());
  }
  return b;
}

class TempDir {
 public:
  TempDir() {
    // mkdtemp fills in the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/ish32-codec-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code form is used because a destructor must not throw.
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace ish32::test
