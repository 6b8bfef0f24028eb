// Encode, damage, decode: a file made from the input's seed, encoded as the
// input picks (coding, title lines, colours, one text of one or two files,
// on several coders with small items), its lines lost, copied, moved,
// swapped, garbled, copied in runs or with a header copy put among them as
// the input says, then decoded with the read-ahead threads on, in small
// pieces. A file the decoder calls good must be the file that was encoded.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Input {
  const uint8_t* p;
  size_t n;
  size_t at = 0;
  unsigned byte() { return at < n ? p[at++] : 0; }
  unsigned word() { return byte() | byte() << 8; }
  uint32_t dword() { return word() | static_cast<uint32_t>(word()) << 16; }
  bool more() const { return at < n; }
};

Bytes makeFile(unsigned kind, uint32_t seed, size_t size) {
  Bytes b(size);
  uint32_t x = seed | 1;
  auto next = [&] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  switch (kind) {
    case 0:  // random: every block its own
      for (auto& c : b) c = static_cast<uint8_t>(next());
      break;
    case 1:  // zeros: every full block the same
      break;
    case 2: {  // a short run over and over
      const size_t period = seed % 301 + 1;
      for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>((i % period) * 37 + (seed >> 8));
      break;
    }
    default:  // random, with its first 5000 bytes again and again
      for (size_t i = 0; i < size; ++i) b[i] = i < 5000 ? static_cast<uint8_t>(next()) : b[i - 5000];
  }
  return b;
}

std::vector<std::string> linesOf(const Bytes& b) {
  std::vector<std::string> out(1);
  for (uint8_t c : b) {
    if (c == '\n') out.emplace_back();
    else out.back().push_back(static_cast<char>(c));
  }
  if (out.back().empty()) out.pop_back();
  return out;
}

void encode(const ish32::EncodeParams& p, const std::vector<Bytes>& files, Bytes& text) {
  ish32::Encoder enc(
      [&](const uint8_t* d, size_t n) {
        text.insert(text.end(), d, d + n);
        return 0;
      },
      p);
  for (size_t i = 0; i < files.size(); ++i) {
    const ish32::HeaderName hn = ish32::makeHeaderName("f" + std::to_string(i) + ".bin");
    size_t pos = 0;
    const Bytes& f = files[i];
    const ish32::Reader r = [&](uint8_t* buf, size_t n) -> long {
      const size_t k = std::min(n, f.size() - pos);
      if (k) std::memcpy(buf, f.data() + pos, k);
      pos += k;
      return static_cast<long>(k);
    };
    if (!enc.encode({hn.packed, hn.titleName, f.size(), ish32::DosStamp{0x58A63905u, -32400}}, r).ok()) abort();
  }
}

class Collector : public ish32::DecodeHandler {
 public:
  struct File {
    std::string name;
    ish32::FileResult result;
    Bytes data;
  };
  std::vector<File> files;
  bool begin(const ish32::FileInfo& info) override {
    files.push_back({info.localName(), {}, {}});
    return true;
  }
  int write(const uint8_t* d, size_t n) override {
    files.back().data.insert(files.back().data.end(), d, d + n);
    return 0;
  }
  void end(const ish32::FileInfo&, const ish32::FileResult& r) override { files.back().result = r; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  Input in{data, size};
  static constexpr unsigned kTitles[8] = {0, 50, 1, 3, 5, 7, 62, 1000};
  const unsigned b0 = in.byte(), b1 = in.byte();
  ish32::EncodeParams p;
  p.coding = static_cast<ish32::Coding>(b0 & 3);
  p.titleInterval = kTitles[(b0 >> 2) & 7];
  p.escape = b0 & 0x20;
  p.carryLineCounter = b0 & 0x40;
  p.coders = 1 + (b1 & 3);
  p.itemBlocks = 1 + ((b1 >> 2) & 3);
  const unsigned kind = (b1 >> 4) & 3;
  const bool twoFiles = b1 & 0x40, crlf = b1 & 0x80;
  // up to eight blocks or so; now and then some thirty
  size_t fileSize = in.word() % 30000;
  if ((b0 & 0x80) && (b1 & 0x80)) fileSize *= 4;
  const uint32_t seed = in.dword();

  // The text of the last input that asked for the same one is kept: most
  // inputs tried differ only in their damage.
  static std::vector<uint8_t> lastAsked;
  static std::vector<Bytes> files;
  static Bytes text;
  const std::vector<uint8_t> asked(data, data + 8);
  if (asked != lastAsked) {
    lastAsked.clear();
    files = {makeFile(kind, seed, fileSize)};
    if (twoFiles) files.push_back(makeFile(kind ^ 1, seed * 7 + 1, fileSize / 3 + 100));
    text.clear();
    encode(p, files, text);
    lastAsked = asked;
  }


  // The damage, five bytes each.
  std::vector<std::string> lines = linesOf(text);
  for (unsigned ops = 0; ops < 12 && in.more() && !lines.empty(); ++ops) {
    const unsigned op = in.byte();
    const size_t count = lines.size();
    const size_t a = in.word() % count, w = in.word(), b = w % count;
    const size_t run = 2 + (op >> 3) % 70;
    switch (op & 7) {
      case 0: lines.erase(lines.begin() + long(a)); break;
      case 1: lines.insert(lines.begin() + long(b), lines[a]); break;
      case 2: {
        const std::string l = lines[a];
        lines.erase(lines.begin() + long(a));
        lines.insert(lines.begin() + long(b % (lines.size() + 1)), l);
        break;
      }
      case 3: std::swap(lines[a], lines[b]); break;
      case 4:
        if (!lines[a].empty()) lines[a][w % lines[a].size()] = static_cast<char>(w >> 8);
        break;
      case 5: {  // a run of lines written again elsewhere
        const size_t e = std::min(count, a + run);
        const std::vector<std::string> r(lines.begin() + long(a), lines.begin() + long(e));
        lines.insert(lines.begin() + long(b), r.begin(), r.end());
        break;
      }
      case 6:  // a copy of a header line among the others
        lines.insert(lines.begin() + long(a), lines[std::min<size_t>(count - 1, 1 + w % 3)]);
        break;
      default:  // two runs change places
        if (a + run <= b || b + run <= a)
          if (std::max(a, b) + run <= count)
            std::swap_ranges(lines.begin() + long(a), lines.begin() + long(a + run), lines.begin() + long(b));
    }
  }
  Bytes damaged;
  for (const std::string& l : lines) {
    damaged.insert(damaged.end(), l.begin(), l.end());
    if (crlf) damaged.push_back('\r');
    damaged.push_back('\n');
  }

  Collector c;
  ish32::DecodeOptions o;
  o.readAheadWorkers = 1 + static_cast<int>(seed % 3);
  o.readAheadPiece = 1024 + seed % 8192;
  size_t pos = 0;
  const ish32::Reader r = [&](uint8_t* buf, size_t n) -> long {
    const size_t k = std::min(n, damaged.size() - pos);
    if (k) std::memcpy(buf, damaged.data() + pos, k);
    pos += k;
    return static_cast<long>(k);
  };
  ish32::decodeStream(r, damaged.size(), c, o);
  for (const auto& f : c.files) {
    if (!f.result.good()) continue;
    // f0.bin or f1.bin: nothing else is in the text
    const size_t i = f.name == "f1.bin" ? 1 : 0;
    if ((f.name != "f0.bin" && f.name != "f1.bin") || i >= files.size() || f.data != files[i]) abort();
  }
  return 0;
}
