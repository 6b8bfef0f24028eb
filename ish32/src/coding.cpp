#include "coding.h"

#include <array>
#include <cstring>

#include "alphabets.h"
#include "coding_kernels.h"
#include "volumes.h"

namespace ish32 {
namespace {

using alpha::A;
using alpha::K;
using alpha::LEAD;
using alpha::N;
using alpha::S1;
using alpha::S2;

constexpr int32_t kBad = -(1 << 29);

// The decoding tables of the scalar path, all made at compile time.
struct DecodeTables {
  std::array<uint8_t, 256> leadFlag{};
  // Non-kana: a unit's value is nkFirst[c0] + nkSecond[c0 is ASCII][c1];
  // a character that cannot stand there is kBad (negative).
  std::array<int32_t, 256> nkFirst{};
  std::array<std::array<int32_t, 256>, 2> nkSecond{};
  std::array<int32_t, 256> s2Inv{};
};

constexpr DecodeTables makeDecodeTables() {
  DecodeTables t;
  for (unsigned c = 0; c < 256; ++c) {
    t.leadFlag[c] = alpha::isLead(c) ? 1 : 0;
    t.nkFirst[c] = A.inv[c] >= 0 ? A.inv[c] * 123 : LEAD.inv[c] >= 0 ? LEAD.inv[c] * 182 + 11193 : kBad;
    t.nkSecond[1][c] = N.inv[c] >= 0 ? N.inv[c] : kBad;
    t.nkSecond[0][c] = S2.inv[c] >= 0 ? S2.inv[c] : kBad;
    t.s2Inv[c] = S2.inv[c] >= 0 ? S2.inv[c] : kBad;
  }
  return t;
}

constexpr DecodeTables kD = makeDecodeTables();

// Encoding tables of the scalar path: the characters of a value's unit.
struct EncodeTables {
  std::array<std::array<uint8_t, 2>, 8192> a13{};   // jis7 pair of a 13-bit value
  std::array<std::array<uint8_t, 2>, 16384> nk{};   // first two characters of a non-kana unit
  std::array<uint8_t, 16384> nkThree{};             // 1 when a 14-bit value's unit takes 7 more bits
};

constexpr EncodeTables makeEncodeTables() {
  EncodeTables t;
  for (unsigned v = 0; v < 8192; ++v) t.a13[v] = {A.chars[v / 91], A.chars[v % 91]};
  for (unsigned v = 0; v < 16384; ++v) {
    if (v < 11193) t.nk[v] = {A.chars[v / 123], N.chars[v % 123]};
    else t.nk[v] = {LEAD.chars[(v - 11193) / 182], S2.chars[(v - 11193) % 182]};
    t.nkThree[v] = v < 11193 && v % 123 >= 91 ? 1 : 0;
  }
  return t;
}

constexpr EncodeTables kE = makeEncodeTables();

// Records are read as LSB-first bit strings through 64-bit windows at fixed
// offsets (the layout of every coding is known); buffers carry zero padding
// past the record.
inline uint64_t loadLE64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}
inline void storeLE64(uint8_t* p, uint64_t v) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  std::memcpy(p, &v, 8);
}
inline uint32_t bitsAt(const uint8_t* buf, unsigned pos, unsigned m) {
  return static_cast<uint32_t>((loadLE64(buf + (pos >> 3)) >> (pos & 7)) & ((1u << m) - 1));
}

// Collects bits in a register and stores whole bytes without branching
// (reading back bytes just stored would stall on every value).
struct BitWriter {
  uint8_t* out;
  uint64_t acc = 0;
  unsigned n = 0;
  explicit BitWriter(uint8_t* o) : out(o) {}
  inline void put(uint32_t v, unsigned m) {
    acc |= static_cast<uint64_t>(v) << n;
    n += m;
    storeLE64(out, acc);  // always store; advance by the whole bytes
    const unsigned bytes = n >> 3;
    out += bytes;
    acc >>= bytes * 8;
    n &= 7;
  }
  void flush() { storeLE64(out, acc); }
  unsigned bitsWritten(const uint8_t* start) const { return static_cast<unsigned>(out - start) * 8 + n; }
};

// Non-kana lines spend 7 bits on every character after the first, so a
// decoded record is gathered as 7-bit groups, one per character position:
// 8 groups are 7 bytes. Works on whole octets and writes one byte past them.
inline void packGroups(const uint8_t* g, uint8_t* out, unsigned octets) {
  for (unsigned k = 0; k < octets; ++k) {
    uint64_t x = loadLE64(g + 8 * k);
    x = (x & 0x007F007F007F007Full) | ((x >> 1) & 0x3F803F803F803F80ull);
    x = (x & 0x00003FFF00003FFFull) | ((x >> 2) & 0x0FFFC0000FFFC000ull);
    x = (x & 0x000000000FFFFFFFull) | ((x >> 4) & 0x00FFFFFFF0000000ull);
    storeLE64(out + 7 * k, x);
  }
}
// 56 bits into four 16-bit lanes of 14.
inline uint64_t spread14(uint64_t x) {
  x = (x & 0x000000000FFFFFFFull) | ((x << 4) & 0x0FFFFFFF00000000ull);
  return (x & 0x00003FFF00003FFFull) | ((x << 2) & 0x3FFF00003FFF0000ull);
}
// Bit k of the result: the high bit of byte k of p[0..7].
inline uint64_t highBits8(const uint8_t* p) {
  const uint64_t x = loadLE64(p);
  return (((x >> 7) & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56;
}

constexpr ModeParams kModes[4] = {
    {Coding::Jis7, 63, 60, 61, 0x0D, 0x10, 0x9D, 78, Coding::Jis7, 63},
    {Coding::Jis8, 69, 66, 67, 0x08, 0x08, 0x1A, 79, Coding::Jis8, 69},
    {Coding::ShiftJis, 73, 70, 71, 0x0F, 0x10, 0x04, 78, Coding::Jis7, 63},
    {Coding::NonKana, 69, 66, 67, 0x0E, 0x10, 0x1A, 79, Coding::Jis7, 63},
};
static_assert([] {
  for (const ModeParams& m : kModes)
    if (m.L != recordLengthOf(m.coding) || m.P != m.L - 3) return false;
  return true;
}());

// ---------------------------------------------------------------------------
// The scalar path.

unsigned encJis7(const uint8_t* rec, uint8_t* o) {
  for (unsigned i = 0; i < 4; ++i) o[i] = A.chars[bitsAt(rec, 6 * i, 6)];
  for (unsigned i = 0; i < 37; ++i) std::memcpy(o + 4 + 2 * i, kE.a13[bitsAt(rec, 24 + 13 * i, 13)].data(), 2);
  return 78;
}

unsigned encJis8(const uint8_t* rec, uint8_t* o) {
  for (unsigned i = 0; i < 79; ++i) o[i] = K.chars[bitsAt(rec, 7 * i, 7)];
  return 79;
}

unsigned encShiftJis(const uint8_t* rec, uint8_t* o) {
  o[0] = K.chars[bitsAt(rec, 0, 7)];
  // The state: single byte, or second byte of a double-byte character.
  unsigned st = 0;
  for (unsigned i = 0; i < 38; ++i) {
    const unsigned v = bitsAt(rec, 7 + 15 * i, 15);
    const unsigned x[2] = {v / 182, v % 182};
    for (unsigned k = 0; k < 2; ++k) {
      const uint8_t ch = st ? S2.chars[x[k]] : S1.chars[x[k]];
      st = st ? 0 : alpha::isLead(ch);
      o[1 + 2 * i + k] = ch;
    }
  }
  o[77] = alpha::shiftJisLast(bitsAt(rec, 577, 7), st != 0);
  return 78;
}

unsigned encNonKana(const uint8_t* rec, uint8_t* o) {
  // Character j (1..78) stands for 7 bits at bit 7j+1. A unit starting at
  // character j takes the 14 bits w[j] there and, when its second character
  // is a lead byte, the next 7 bits (the low bits of w[j+2]) as a third
  // character. Where the units start is the only serial part.
  uint16_t w[1 + 80 + 8];
  for (unsigned k = 0; k < 10; ++k) {
    const uint64_t x = loadLE64(rec + 1 + 7 * k);
    const uint64_t odd = spread14(x & 0x00FFFFFFFFFFFFFFull);
    const uint64_t even = spread14((x >> 7) & 0x00FFFFFFFFFFFFFFull);
    for (unsigned m = 0; m < 4; ++m) {
      w[8 * k + 1 + 2 * m] = static_cast<uint16_t>((odd >> (16 * m)) & 0x3FFF);
      w[8 * k + 2 + 2 * m] = static_cast<uint16_t>((even >> (16 * m)) & 0x3FFF);
    }
  }
  o[0] = N.chars[rec[0]];
  unsigned j = 1;
  uint64_t three[2] = {0, 0};
  for (unsigned k = 1; k < 64; ++k) three[0] |= static_cast<uint64_t>(kE.nkThree[w[k]]) << k;
  for (unsigned k = 64; k < 77; ++k) three[1] |= static_cast<uint64_t>(kE.nkThree[w[k]]) << (k - 64);
  while (j <= 76) {
    const unsigned e = (three[j >> 6] >> (j & 63)) & 1;
    std::memcpy(o + j, kE.nk[w[j]].data(), 2);
    o[j + 2] = S2.chars[w[j + 2] & 0x7F];
    j += 2 + e;
  }
  // 78: five bits left; 77: thirteen (bits past the record are zero)
  if (j == 78) {
    o[78] = N.chars[w[78] & 0x7F];
  } else if (j == 77) {
    std::memcpy(o + 77, kE.a13[w[77] & 0x1FFF].data(), 2);
  }
  return 79;
}

// Bits past the record are zero in every genuine line.
bool tailClear(const uint8_t* buf, unsigned rlen, unsigned written) {
  for (unsigned k = rlen; k * 8 < written; ++k)
    if (buf[k] & (k * 8 + 8 <= written ? 0xFF : (1u << (written - k * 8)) - 1)) return false;
  return true;
}

bool decJis7(const uint8_t* line, uint8_t* rec) {
  BitWriter bw(rec);
  int bad = 0;
  for (int i = 0; i < 4; ++i) {
    const int v = A.inv[line[i]];
    bad |= v | (63 - v);  // negative if out of 0..63
    bw.put(static_cast<uint32_t>(v) & 0x3F, 6);
  }
  for (int i = 4; i < 78; i += 2) {
    const int hi = A.inv[line[i]], lo = A.inv[line[i + 1]];
    const int v = hi * 91 + lo;
    bad |= hi | lo | (8191 - v);
    bw.put(static_cast<uint32_t>(v) & 0x1FFF, 13);
  }
  bw.flush();
  return bad >= 0 && tailClear(rec, 63, bw.bitsWritten(rec));
}

bool decJis8(const uint8_t* line, uint8_t* rec) {
  BitWriter bw(rec);
  int bad = 0;
  for (int i = 0; i < 79; ++i) {
    const int v = K.inv[line[i]];
    bad |= v;
    bw.put(static_cast<uint32_t>(v) & 0x7F, 7);
  }
  bw.flush();
  return bad >= 0 && tailClear(rec, 69, bw.bitsWritten(rec));
}

bool decShiftJis(const uint8_t* line, uint8_t* rec) {
  BitWriter bw(rec);
  const int v0 = K.inv[line[0]];
  if (v0 < 0) return false;
  bw.put(static_cast<uint32_t>(v0), 7);
  unsigned st = 0;
  int bad = 0;
  for (int i = 1; i < 77; i += 2) {
    const uint8_t c1 = line[i], c2 = line[i + 1];
    const unsigned st1 = (st ^ 1) & kD.leadFlag[c1];
    const unsigned st2 = (st1 ^ 1) & kD.leadFlag[c2];
    const int hi = st ? S2.inv[c1] : S1.inv[c1];
    const int lo = st1 ? S2.inv[c2] : S1.inv[c2];
    st = st2;
    const int v = hi * 182 + lo;
    bad |= hi | lo | (32767 - v);
    bw.put(static_cast<uint32_t>(v) & 0x7FFF, 15);
  }
  if (bad < 0) return false;
  const int x = alpha::shiftJisLastBits(line[77], st != 0);
  if (x < 0) return false;
  bw.put(static_cast<uint32_t>(x), 7);
  bw.flush();
  return tailClear(rec, 73, bw.bitsWritten(rec));
}

bool decNonKana(const uint8_t* line, uint8_t* rec) {
  // The reverse of the encoder: unit starts from a mask of "ASCII followed
  // by a byte with the high bit", values into 7-bit groups per character
  // position, the groups packed into the record.
  uint8_t ln[80 + 8] = {};
  std::memcpy(ln, line, 79);
  const int b0 = N.inv[ln[0]];
  if (b0 < 0) return false;
  uint64_t hi[2] = {0, highBits8(ln + 64) | highBits8(ln + 72) << 8};
  for (unsigned k = 0; k < 8; ++k) hi[0] |= highBits8(ln + 8 * k) << (8 * k);
  const uint64_t three[2] = {~hi[0] & ((hi[0] >> 1) | (hi[1] << 63)), ~hi[1] & (hi[1] >> 1)};
  uint8_t g[80 + 8] = {};
  int bad = 0;
  unsigned j = 1;
  auto unit = [&](unsigned e) {
    const uint8_t c0 = ln[j], c1 = ln[j + 1];
    const int f = kD.nkFirst[c0], x = kD.nkSecond[c0 < 0x80][c1], z = kD.s2Inv[ln[j + 2]];
    const int v = f + x;
    bad |= f | x | (16383 - v) | ((z | (127 - z)) & -static_cast<int>(e));
    g[j] = static_cast<uint8_t>(v & 0x7F);
    g[j + 1] = static_cast<uint8_t>((v >> 7) & 0x7F);
    g[j + 2] = static_cast<uint8_t>(z & 0x7F);
    j += 2 + e;
  };
  while (j < 64) unit((three[0] >> j) & 1);
  while (j <= 76) unit((three[1] >> (j - 64)) & 1);
  if (bad < 0) return false;
  if (j == 78) {
    const int x = N.inv[ln[78]];
    if (x < 0) return false;
    g[78] = static_cast<uint8_t>(x);
  } else if (j == 77) {
    const int a = A.inv[ln[77]], b = A.inv[ln[78]];
    if ((a | b) < 0 || a * 91 + b >= 8192) return false;
    g[77] = static_cast<uint8_t>((a * 91 + b) & 0x7F);
    g[78] = static_cast<uint8_t>((a * 91 + b) >> 7);
  }
  // the last two bits of group 78 lie past the record and must be zero
  if (g[78] >= 32) return false;
  g[79] = 0;
  rec[0] = static_cast<uint8_t>(b0);
  packGroups(g + 1, rec + 1, 10);
  return true;
}

}  // namespace

namespace scalar {
const CodingKernels kKernels = {{encJis7, encJis8, encShiftJis, encNonKana},
                                {decJis7, decJis8, decShiftJis, decNonKana},
                                       {},
                                       {}};
}

const CodingKernels& activeCodingKernels() {
  static const CodingKernels* k = codingKernels(activeSimdPath());
  return *k;
}

const ModeParams& modeParams(Coding c) { return kModes[static_cast<int>(c)]; }

const ModeParams* modeFromCode(uint8_t code) {
  for (const auto& m : kModes)
    if (m.modeCode == code) return &m;
  return nullptr;
}

unsigned encodeRecord(Coding c, const uint8_t* rec, uint8_t* out) {
  uint8_t buf[kRecBuf] = {};
  uint8_t line[kLineBuf];
  const unsigned len = kModes[static_cast<int>(c)].L;
  std::memcpy(buf, rec, len);
  const unsigned n = encodeRecordPadded(c, buf, line);
  std::memcpy(out, line, n);
  return n;
}

bool decodeRecord(Coding c, const uint8_t* line, size_t len, uint8_t* rec) {
  const ModeParams& m = kModes[static_cast<int>(c)];
  if (len < m.lineChars) return false;
  uint8_t ln[kLineBuf] = {};
  uint8_t buf[kRecBuf];
  std::memcpy(ln, line, m.lineChars);
  if (!activeCodingKernels().decode[static_cast<int>(c)](ln, buf)) return false;
  std::memcpy(rec, buf, m.L);
  return true;
}

int recordNumberOfFirstChar(Coding c, uint8_t ch) {
  switch (c) {
    case Coding::Jis7: return A.inv[ch] >= 0 && A.inv[ch] < 64 ? A.inv[ch] : -1;
    case Coding::Jis8:
    case Coding::ShiftJis: return K.inv[ch];
    case Coding::NonKana: return N.inv[ch];
  }
  return -1;
}

}  // namespace ish32
