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

struct Tables {
  Alphabet A, K, S1, S2, LEAD, N;
  std::array<bool, 256> lead{};
  std::array<uint8_t, 256> leadFlag{};
  std::array<uint8_t, 16384 / 8> nkExtraBits{};  // bit set when a 14-bit value's unit takes 7 more bits
  struct NkUnit {
    uint8_t c[2];
    uint8_t extra;
  };
  std::array<NkUnit, 16384> nk{};  // non-kana unit of a 14-bit value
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
    for (unsigned v = 0; v < 11193; ++v)
      if (v % 123 >= 91) nkExtraBits[v >> 3] |= static_cast<uint8_t>(1u << (v & 7));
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
      if (v < 11193) nk[v] = {{A.chars[v / 123], N.chars[v % 123]}, static_cast<uint8_t>(v % 123 >= 91)};
      else nk[v] = {{LEAD.chars[(v - 11193) / 182], S2.chars[(v - 11193) % 182]}, 0};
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
      const uint8_t* nn = t.N.chars.data();
      uint8_t tmp[kMaxLine + 8];
      o = tmp;
      *o++ = nn[buf[0]];
      pos = 8;
      int budget = 75;
      // The bits wait in a register; only the unit length (14 or 21 bits)
      // stands between one unit and the next.
      const uint8_t* ext = t.nkExtraBits.data();
      uint64_t acc = 0;
      const uint8_t* next = buf + 1;
      unsigned have = 0;
      while (budget >= 0) {
        // refill without a branch: top up to 56..63 bits, re-reading the
        // partial byte (its bits land where they already are)
        uint64_t more;
        std::memcpy(&more, next, 8);
        acc |= more << have;
        next += (63 - have) >> 3;
        have |= 56;
        const unsigned v = static_cast<unsigned>(acc) & 0x3FFF;
        const unsigned extra = (ext[v >> 3] >> (v & 7)) & 1;
        const auto& u = t.nk[v];
        o[0] = u.c[0];
        o[1] = u.c[1];
        o[2] = t.S2.chars[(acc >> 14) & 0x7F];
        const unsigned used = 14 + 7 * extra;
        acc >>= used;
        have -= used;
        o += 2 + extra;
        budget -= static_cast<int>(2 + extra);
      }
      pos = static_cast<unsigned>(next - buf) * 8 - have;
      if (budget == -2) {
        *o++ = nn[take(buf, pos, 5)];
      } else if (budget == -1) {
        const auto& pr = t.a13[take(buf, pos, 13)];
        o[0] = pr[0];
        o[1] = pr[1];
        o += 2;
      }
      const unsigned k = static_cast<unsigned>(o - tmp);
      std::memcpy(out, tmp, k);
      return k;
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
      const int16_t* ai = t.A.inv.data();
      const int16_t* ni = t.N.inv.data();
      const int16_t* li = t.LEAD.inv.data();
      const int16_t* s2 = t.S2.inv.data();
      if (len < 79) return false;
      uint8_t ln[kMaxLine + 8] = {};
      std::memcpy(ln, line, 79);
      size_t i = 0;
      const int b0 = ni[ln[i++]];
      if (b0 < 0) return false;
      bw.put(static_cast<uint32_t>(b0), 8);
      int budget = 75;
      int bad = 0;
      // Units of two characters, three when an (A, N) pair ends on a lead byte.
      while (budget >= 0) {
        const uint8_t c0 = ln[i], c1 = ln[i + 1], c2 = ln[i + 2];
        const int a = ai[c0], x = ni[c1], l = li[c0], y = s2[c1], z = s2[c2];
        // A characters are ASCII and lead bytes are not: the unit's length
        // follows from the two bytes alone (the tables check them below)
        const unsigned isA = c0 < 0x80;
        const unsigned extra = isA & (c1 >= 0x80);
        const int w = l * 182 + y;
        const int v = isA ? a * 123 + x : w + 11193;
        bad |= isA ? (a | x | (extra ? z | (127 - z) : 0)) : (l | y | (16383 - 11193 - w));
        bw.put(static_cast<uint32_t>(v) & 0x3FFF, 14);
        bw.put(static_cast<uint32_t>(z) & 0x7F & (0u - extra), 7 * extra);
        i += 2 + extra;
        budget -= static_cast<int>(2 + extra);
      }
      line = ln;
      if (i > 79) return false;
      if (bad < 0) return false;
      if (budget == -2) {
        if (i >= len) return false;
        const int x = ni[line[i++]];
        if (x < 0 || x >= 32) return false;
        bw.put(static_cast<uint32_t>(x), 5);
      } else if (budget == -1) {
        if (i + 2 > len) return false;
        const int hi = ai[line[i]], lo = ai[line[i + 1]];
        if ((hi | lo) < 0 || hi * 91 + lo >= 8192) return false;
        bw.put(static_cast<uint32_t>(hi * 91 + lo), 13);
      }
      break;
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
