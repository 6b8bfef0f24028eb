#include "coding.h"

#include <array>
#include <cstring>
#include <vector>

namespace ish32 {
namespace {

struct Alphabet {
  std::vector<uint8_t> chars;
  std::array<int16_t, 256> inv{};
  void add(unsigned lo, unsigned hi) {
    for (unsigned c = lo; c <= hi; ++c) chars.push_back(static_cast<uint8_t>(c));
  }
  void finish() {
    inv.fill(-1);
    for (size_t i = 0; i < chars.size(); ++i) inv[chars[i]] = static_cast<int16_t>(i);
  }
};

constexpr int32_t kBad = -(1 << 29);

struct Tables {
  Alphabet A, K, S1, S2, LEAD, N;
  std::array<bool, 256> lead{};
  std::array<uint8_t, 256> leadFlag{};
  std::array<uint8_t, 16384> nkThree{};  // 1 when a 14-bit value's unit takes 7 more bits
  std::array<std::array<uint8_t, 2>, 16384> nk{};  // first two characters of a non-kana unit
  // Non-kana decoding: a unit's value is nkFirst[c0] + nkSecond[c0 is ASCII][c1];
  // a character that cannot stand there is kBad (negative).
  std::array<int32_t, 256> nkFirst{};
  std::array<std::array<int32_t, 256>, 2> nkSecond{};
  std::array<int32_t, 256> s2Inv{};
  // shift-jis pair of a 15-bit value for each starting state: chars, then the state after
  std::array<std::array<uint32_t, 32768>, 2> sjPair{};
  std::array<std::array<uint8_t, 2>, 8192> a13{};  // jis7 pair of a 13-bit value
  Tables() {
    A.add(0x21, 0x22); A.add(0x24, 0x2D); A.add(0x2F, 0x5F); A.add(0x61, 0x7E);
    K.add(0x23, 0x23); K.add(0x25, 0x27); K.add(0x29, 0x29); K.add(0x2B, 0x2C); K.add(0x3F, 0x3F);
    K.add(0x2F, 0x2F); K.add(0x32, 0x32); K.add(0x34, 0x3E); K.add(0x41, 0x49); K.add(0x4B, 0x4C);
    K.add(0x4E, 0x4F); K.add(0x52, 0x52); K.add(0x54, 0x5E); K.add(0x61, 0x6E); K.add(0x70, 0x76);
    K.add(0x78, 0x7A); K.add(0x7C, 0x7C); K.add(0xA1, 0xAC); K.add(0xAE, 0xB2); K.add(0xB4, 0xBE);
    K.add(0xC0, 0xCC); K.add(0xCE, 0xD2); K.add(0xD4, 0xDE);
    S1.add(0x40, 0x5F); S1.add(0x61, 0x7E); S1.add(0x27, 0x2F); S1.add(0x89, 0x97); S1.add(0x30, 0x30);
    S1.add(0x99, 0x9F); S1.add(0xA1, 0xE9); S1.add(0x31, 0x3F);
    S2.add(0x40, 0x5F); S2.add(0x61, 0x7E); S2.add(0x80, 0x9F); S2.add(0xA1, 0xF8);
    LEAD.add(0x89, 0x97); LEAD.add(0x99, 0x9F); LEAD.add(0xE0, 0xE9);
    N.chars = A.chars;
    N.chars.insert(N.chars.end(), LEAD.chars.begin(), LEAD.chars.end());
    for (Alphabet* a : {&A, &K, &S1, &S2, &LEAD, &N}) a->finish();
    for (unsigned c = 0; c < 256; ++c) lead[c] = (c >= 0x80 && c <= 0x9F) || (c >= 0xE0 && c <= 0xE9);
    for (unsigned v = 0; v < 8192; ++v) a13[v] = {A.chars[v / 91], A.chars[v % 91]};
    for (unsigned c = 0; c < 256; ++c) leadFlag[c] = lead[c] ? 1 : 0;
    for (unsigned v = 0; v < 11193; ++v) nkThree[v] = v % 123 >= 91 ? 1 : 0;
    for (unsigned st0 = 0; st0 < 2; ++st0)
      for (unsigned v = 0; v < 32768; ++v) {
        unsigned st = st0;
        uint32_t e = 0;
        for (unsigned k = 0; k < 2; ++k) {
          const unsigned x = k == 0 ? v / 182 : v % 182;
          const uint8_t ch = st ? S2.chars[x] : S1.chars[x];
          st = st ? 0 : (lead[ch] ? 1 : 0);
          e |= static_cast<uint32_t>(ch) << (8 * k);
        }
        sjPair[st0][v] = e | (st << 16);
      }
    for (unsigned v = 0; v < 16384; ++v) {
      if (v < 11193) nk[v] = {A.chars[v / 123], N.chars[v % 123]};
      else nk[v] = {LEAD.chars[(v - 11193) / 182], S2.chars[(v - 11193) % 182]};
    }
    for (unsigned c = 0; c < 256; ++c) {
      nkFirst[c] = A.inv[c] >= 0 ? A.inv[c] * 123 : LEAD.inv[c] >= 0 ? LEAD.inv[c] * 182 + 11193 : kBad;
      nkSecond[1][c] = N.inv[c] >= 0 ? N.inv[c] : kBad;
      nkSecond[0][c] = S2.inv[c] >= 0 ? S2.inv[c] : kBad;
      s2Inv[c] = S2.inv[c] >= 0 ? S2.inv[c] : kBad;
    }
  }
};

const Tables& T() {
  static const Tables t;
  return t;
}

// Records are read and written as LSB-first bit strings through 64-bit
// windows; buffers carry zero padding past the record.
constexpr size_t kPad = 16;

inline uint32_t take(const uint8_t* buf, unsigned& pos, unsigned m) {
  uint64_t w;
  std::memcpy(&w, buf + (pos >> 3), 8);
  const uint32_t v = static_cast<uint32_t>((w >> (pos & 7)) & ((1u << m) - 1));
  pos += m;
  return v;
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
    std::memcpy(out, &acc, 8);  // always store; advance by the whole bytes
    const unsigned bytes = n >> 3;
    out += bytes;
    acc >>= bytes * 8;
    n &= 7;
  }
  void flush() { std::memcpy(out, &acc, 8); }
};

// Non-kana lines spend 7 bits on every character after the first, so a
// decoded record is gathered as 7-bit groups, one per character position:
// 8 groups are 7 bytes. Works on whole octets and writes one byte past them.
inline void packGroups(const uint8_t* g, uint8_t* out, unsigned octets) {
  for (unsigned k = 0; k < octets; ++k) {
    uint64_t x;
    std::memcpy(&x, g + 8 * k, 8);
    x = (x & 0x007F007F007F007Full) | ((x >> 1) & 0x3F803F803F803F80ull);
    x = (x & 0x00003FFF00003FFFull) | ((x >> 2) & 0x0FFFC0000FFFC000ull);
    x = (x & 0x000000000FFFFFFFull) | ((x >> 4) & 0x00FFFFFFF0000000ull);
    std::memcpy(out + 7 * k, &x, 8);
  }
}
// 56 bits into four 16-bit lanes of 14.
inline uint64_t spread14(uint64_t x) {
  x = (x & 0x000000000FFFFFFFull) | ((x << 4) & 0x0FFFFFFF00000000ull);
  return (x & 0x00003FFF00003FFFull) | ((x << 2) & 0x3FFF00003FFF0000ull);
}
// Bit k of the result: the high bit of byte k of p[0..7].
inline uint64_t highBits8(const uint8_t* p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  return (((x >> 7) & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56;
}

const ModeParams kModes[4] = {
    {Coding::Jis7, 63, 60, 61, 0x0D, 0x10, 0x9D, 78, Coding::Jis7, 63},
    {Coding::Jis8, 69, 66, 67, 0x08, 0x08, 0x1A, 79, Coding::Jis8, 69},
    {Coding::ShiftJis, 73, 70, 71, 0x0F, 0x10, 0x04, 78, Coding::Jis7, 63},
    {Coding::NonKana, 69, 66, 67, 0x0E, 0x10, 0x1A, 79, Coding::Jis7, 63},
};

unsigned recordLen(Coding c) { return kModes[static_cast<int>(c)].L; }

}  // namespace

const ModeParams& modeParams(Coding c) { return kModes[static_cast<int>(c)]; }

const ModeParams* modeFromCode(uint8_t code) {
  for (const auto& m : kModes)
    if (m.modeCode == code) return &m;
  return nullptr;
}

unsigned encodeRecord(Coding c, const uint8_t* rec, uint8_t* out) {
  const Tables& t = T();
  uint8_t buf[kMaxRecord + kPad] = {};
  const unsigned len = recordLen(c);
  std::memcpy(buf, rec, len);
  unsigned pos = 0;
  uint8_t* o = out;
  switch (c) {
    case Coding::Jis7: {
      for (int i = 0; i < 4; ++i) *o++ = t.A.chars[take(buf, pos, 6)];
      for (int i = 0; i < 37; ++i) {
        const auto& pr = t.a13[take(buf, pos, 13)];
        o[0] = pr[0];
        o[1] = pr[1];
        o += 2;
      }
      break;
    }
    case Coding::Jis8: {
      const uint8_t* k = t.K.chars.data();
      for (int i = 0; i < 79; ++i) *o++ = k[take(buf, pos, 7)];
      break;
    }
    case Coding::ShiftJis: {
      // The state (single byte or second byte of a double-byte character)
      // picks the table; no branch on the data.
      *o++ = t.K.chars[take(buf, pos, 7)];
      unsigned st = 0;
      const uint32_t* pa = t.sjPair[0].data();
      const uint32_t* pb = t.sjPair[1].data();
      for (int i = 0; i < 38; ++i) {
        const unsigned v = take(buf, pos, 15);
        // both starting states looked up at once, then picked: the state
        // chain stays one instruction long
        const uint32_t ea = pa[v], eb = pb[v];
        const uint32_t e = st ? eb : ea;
        o[0] = static_cast<uint8_t>(e);
        o[1] = static_cast<uint8_t>(e >> 8);
        st = e >> 16;
        o += 2;
      }
      const unsigned x = take(buf, pos, 7);
      if (!st) {
        uint8_t ch = t.S1.chars[x];
        if (ch >= 0x89 && ch <= 0x9F) ch = static_cast<uint8_t>(ch + 0x40);
        *o++ = ch;
      } else {
        *o++ = t.S2.chars[x];
      }
      break;
    }
    case Coding::NonKana: {
      // Character j (1..78) stands for 7 bits at bit 7j+1. A unit starting
      // at character j takes the 14 bits w[j] there and, when its second
      // character is a lead byte, the next 7 bits (the low bits of w[j+2])
      // as a third character. Where the units start is the only serial
      // part: it follows a mask of "a unit starting here takes three".
      uint16_t w[1 + 80 + 8];
      for (unsigned k = 0; k < 10; ++k) {
        uint64_t x;
        std::memcpy(&x, buf + 1 + 7 * k, 8);
        const uint64_t odd = spread14(x & 0x00FFFFFFFFFFFFFFull);
        const uint64_t even = spread14((x >> 7) & 0x00FFFFFFFFFFFFFFull);
        for (unsigned m = 0; m < 4; ++m) {
          w[8 * k + 1 + 2 * m] = static_cast<uint16_t>((odd >> (16 * m)) & 0x3FFF);
          w[8 * k + 2 + 2 * m] = static_cast<uint16_t>((even >> (16 * m)) & 0x3FFF);
        }
      }
      const uint8_t* three3 = t.nkThree.data();
      auto takesThree = [&](unsigned j) -> uint64_t { return three3[w[j]]; };
      uint64_t three[2] = {0, 0};
      for (unsigned j = 1; j < 64; ++j) three[0] |= takesThree(j) << j;
      for (unsigned j = 64; j < 77; ++j) three[1] |= takesThree(j) << (j - 64);
      const uint8_t* s2 = t.S2.chars.data();
      o[0] = t.N.chars[buf[0]];
      unsigned j = 1;
      auto unit = [&](unsigned e) {
        std::memcpy(o + j, t.nk[w[j]].data(), 2);
        o[j + 2] = s2[w[j + 2] & 0x7F];
        j += 2 + e;
      };
      while (j < 64) unit((three[0] >> j) & 1);
      while (j <= 76) unit((three[1] >> (j - 64)) & 1);
      // 78: five bits left; 77: thirteen (bits past the record are zero)
      if (j == 78) {
        o[78] = t.N.chars[w[78] & 0x7F];
      } else if (j == 77) {
        const auto& pr = t.a13[w[77] & 0x1FFF];
        o[77] = pr[0];
        o[78] = pr[1];
      }
      return 79;
    }
  }
  return static_cast<unsigned>(o - out);
}

bool decodeRecord(Coding c, const uint8_t* line, size_t len, uint8_t* rec) {
  const Tables& t = T();
  uint8_t buf[kMaxRecord + kPad];
  BitWriter bw(buf);
  const unsigned rlen = recordLen(c);
  switch (c) {
    case Coding::Jis7: {
      if (len < 78) return false;
      const int16_t* ai = t.A.inv.data();
      int bad = 0;
      for (int i = 0; i < 4; ++i) {
        const int v = ai[line[i]];
        bad |= v | (63 - v);  // negative if out of 0..63
        bw.put(static_cast<uint32_t>(v) & 0x3F, 6);
      }
      for (int i = 4; i < 78; i += 2) {
        const int hi = ai[line[i]], lo = ai[line[i + 1]];
        const int v = hi * 91 + lo;
        bad |= hi | lo | (8191 - v);
        bw.put(static_cast<uint32_t>(v) & 0x1FFF, 13);
      }
      if (bad < 0) return false;
      break;
    }
    case Coding::Jis8: {
      if (len < 79) return false;
      const int16_t* ki = t.K.inv.data();
      int bad = 0;
      for (int i = 0; i < 79; ++i) {
        const int v = ki[line[i]];
        bad |= v;
        bw.put(static_cast<uint32_t>(v) & 0x7F, 7);
      }
      if (bad < 0) return false;
      break;
    }
    case Coding::ShiftJis: {
      if (len < 78) return false;
      const int16_t* invs[2] = {t.S1.inv.data(), t.S2.inv.data()};
      const uint8_t* leadOf = t.leadFlag.data();
      const int v0 = t.K.inv[line[0]];
      if (v0 < 0) return false;
      bw.put(static_cast<uint32_t>(v0), 7);
      unsigned st = 0;
      int bad = 0;
      for (int i = 1; i < 77; i += 2) {
        const uint8_t c1 = line[i], c2 = line[i + 1];
        const unsigned st1 = (st ^ 1) & leadOf[c1];
        const unsigned st2 = (st1 ^ 1) & leadOf[c2];
        const int hi = st ? invs[1][c1] : invs[0][c1];
        const int lo = st1 ? invs[1][c2] : invs[0][c2];
        st = st2;
        const int v = hi * 182 + lo;
        bad |= hi | lo | (32767 - v);
        bw.put(static_cast<uint32_t>(v) & 0x7FFF, 15);
      }
      if (bad < 0) return false;
      const uint8_t ch = line[77];
      int x;
      if (!st) {
        if (ch >= 0xC9 && ch <= 0xDF) x = invs[0][ch - 0x40];
        else if (t.lead[ch]) return false;
        else x = invs[0][ch];
      } else {
        x = invs[1][ch];
      }
      if (x < 0 || x >= 128) return false;
      bw.put(static_cast<uint32_t>(x), 7);
      break;
    }
    case Coding::NonKana: {
      // The reverse of the encoder: unit starts from a mask of "ASCII
      // followed by a byte with the high bit", values into 7-bit groups
      // per character position, the groups packed into the record.
      if (len < 79) return false;
      uint8_t ln[80 + 8] = {};
      std::memcpy(ln, line, 79);
      const int b0 = t.N.inv[ln[0]];
      if (b0 < 0) return false;
      uint64_t hi[2] = {0, highBits8(ln + 64) | highBits8(ln + 72) << 8};
      for (unsigned k = 0; k < 8; ++k) hi[0] |= highBits8(ln + 8 * k) << (8 * k);
      const uint64_t three[2] = {~hi[0] & ((hi[0] >> 1) | (hi[1] << 63)), ~hi[1] & (hi[1] >> 1)};
      const int32_t* first = t.nkFirst.data();
      const int32_t* s2i = t.s2Inv.data();
      uint8_t g[80 + 8] = {};
      int bad = 0;
      unsigned j = 1;
      auto unit = [&](unsigned e) {
        const uint8_t c0 = ln[j], c1 = ln[j + 1];
        const int f = first[c0], x = t.nkSecond[c0 < 0x80][c1], z = s2i[ln[j + 2]];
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
        const int x = t.N.inv[ln[78]];
        if (x < 0) return false;
        g[78] = static_cast<uint8_t>(x);
      } else if (j == 77) {
        const int a = t.A.inv[ln[77]], b = t.A.inv[ln[78]];
        if ((a | b) < 0 || a * 91 + b >= 8192) return false;
        g[77] = static_cast<uint8_t>((a * 91 + b) & 0x7F);
        g[78] = static_cast<uint8_t>((a * 91 + b) >> 7);
      }
      // the last two bits of group 78 lie past the record and must be zero
      if (g[78] >= 32) return false;
      g[79] = 0;
      buf[0] = static_cast<uint8_t>(b0);
      packGroups(g + 1, buf + 1, 10);
      std::memcpy(rec, buf, rlen);
      return true;
    }
  }
  bw.flush();
  // Bits past the record are zero in every genuine line.
  const unsigned written = static_cast<unsigned>(bw.out - buf) * 8 + bw.n;
  for (unsigned k = rlen; k * 8 < written; ++k)
    if (buf[k] & (k * 8 + 8 <= written ? 0xFF : (1u << (written - k * 8)) - 1)) return false;
  std::memcpy(rec, buf, rlen);
  return true;
}

int recordNumberOfFirstChar(Coding c, uint8_t ch) {
  const Tables& t = T();
  switch (c) {
    case Coding::Jis7: return t.A.inv[ch] >= 0 && t.A.inv[ch] < 64 ? t.A.inv[ch] : -1;
    case Coding::Jis8:
    case Coding::ShiftJis: return t.K.inv[ch];
    case Coding::NonKana: return t.N.inv[ch];
  }
  return -1;
}

}  // namespace ish32
