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

inline void put(uint8_t* buf, unsigned& pos, unsigned m, uint32_t v) {
  uint64_t w;
  std::memcpy(&w, buf + (pos >> 3), 8);
  w |= static_cast<uint64_t>(v) << (pos & 7);
  std::memcpy(buf + (pos >> 3), &w, 8);
  pos += m;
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
      const uint8_t* s1 = t.S1.chars.data();
      const uint8_t* s2 = t.S2.chars.data();
      *o++ = t.K.chars[take(buf, pos, 7)];
      bool second = false;
      auto putc = [&](unsigned x) {
        uint8_t ch;
        if (!second) {
          ch = s1[x];
          second = t.lead[ch];
        } else {
          ch = s2[x];
          second = false;
        }
        *o++ = ch;
      };
      for (int i = 0; i < 38; ++i) {
        const unsigned v = take(buf, pos, 15);
        putc(v / 182);
        putc(v % 182);
      }
      const unsigned x = take(buf, pos, 7);
      if (!second) {
        uint8_t ch = s1[x];
        if (ch >= 0x89 && ch <= 0x9F) ch = static_cast<uint8_t>(ch + 0x40);
        *o++ = ch;
      } else {
        *o++ = s2[x];
      }
      break;
    }
    case Coding::NonKana: {
      const uint8_t* a = t.A.chars.data();
      const uint8_t* nn = t.N.chars.data();
      *o++ = nn[buf[0]];
      pos = 8;
      int budget = 75;
      while (budget >= 0) {
        const unsigned v = take(buf, pos, 14);
        if (v < 11193) {
          *o++ = a[v / 123];
          const unsigned x = v % 123;
          *o++ = nn[x];
          budget -= 2;
          if (x >= 91) {
            *o++ = t.S2.chars[take(buf, pos, 7)];
            budget -= 1;
          }
        } else {
          const unsigned w = v - 11193;
          *o++ = t.LEAD.chars[w / 182];
          *o++ = t.S2.chars[w % 182];
          budget -= 2;
        }
      }
      if (budget == -2) {
        *o++ = nn[take(buf, pos, 5)];
      } else if (budget == -1) {
        const auto& pr = t.a13[take(buf, pos, 13)];
        o[0] = pr[0];
        o[1] = pr[1];
        o += 2;
      }
      break;
    }
  }
  return static_cast<unsigned>(o - out);
}

bool decodeRecord(Coding c, const uint8_t* line, size_t len, uint8_t* rec) {
  const Tables& t = T();
  uint8_t buf[kMaxRecord + kPad] = {};
  const unsigned rlen = recordLen(c);
  unsigned pos = 0;
  switch (c) {
    case Coding::Jis7: {
      if (len < 78) return false;
      const int16_t* ai = t.A.inv.data();
      for (int i = 0; i < 4; ++i) {
        const int v = ai[line[i]];
        if (v < 0 || v >= 64) return false;
        put(buf, pos, 6, static_cast<uint32_t>(v));
      }
      for (int i = 4; i < 78; i += 2) {
        const int hi = ai[line[i]], lo = ai[line[i + 1]];
        if ((hi | lo) < 0) return false;
        const int v = hi * 91 + lo;
        if (v >= 8192) return false;
        put(buf, pos, 13, static_cast<uint32_t>(v));
      }
      break;
    }
    case Coding::Jis8: {
      if (len < 79) return false;
      const int16_t* ki = t.K.inv.data();
      for (int i = 0; i < 79; ++i) {
        const int v = ki[line[i]];
        if (v < 0) return false;
        put(buf, pos, 7, static_cast<uint32_t>(v));
      }
      break;
    }
    case Coding::ShiftJis: {
      if (len < 78) return false;
      const int16_t* s1 = t.S1.inv.data();
      const int16_t* s2 = t.S2.inv.data();
      int v0 = t.K.inv[line[0]];
      if (v0 < 0) return false;
      put(buf, pos, 7, static_cast<uint32_t>(v0));
      bool second = false;
      size_t i = 1;
      auto getc = [&]() -> int {
        const uint8_t ch = line[i++];
        if (!second) {
          second = t.lead[ch];
          return s1[ch];
        }
        second = false;
        return s2[ch];
      };
      for (int k = 0; k < 38; ++k) {
        const int hi = getc(), lo = getc();
        if ((hi | lo) < 0) return false;
        const int v = hi * 182 + lo;
        if (v >= 32768) return false;
        put(buf, pos, 15, static_cast<uint32_t>(v));
      }
      const uint8_t ch = line[i];
      int x;
      if (!second) {
        if (ch >= 0xC9 && ch <= 0xDF) x = s1[ch - 0x40];
        else if (t.lead[ch]) return false;
        else x = s1[ch];
      } else {
        x = s2[ch];
      }
      if (x < 0 || x >= 128) return false;
      put(buf, pos, 7, static_cast<uint32_t>(x));
      break;
    }
    case Coding::NonKana: {
      const int16_t* ai = t.A.inv.data();
      const int16_t* ni = t.N.inv.data();
      const int16_t* li = t.LEAD.inv.data();
      const int16_t* s2 = t.S2.inv.data();
      size_t i = 0;
      if (len < 1) return false;
      const int b0 = ni[line[i++]];
      if (b0 < 0) return false;
      put(buf, pos, 8, static_cast<uint32_t>(b0));
      int budget = 75;
      while (budget >= 0) {
        if (i + 2 > len) return false;
        const uint8_t ch = line[i++];
        if (ai[ch] >= 0) {
          const int x = ni[line[i++]];
          if (x < 0) return false;
          put(buf, pos, 14, static_cast<uint32_t>(ai[ch] * 123 + x));
          budget -= 2;
          if (x >= 91) {
            if (i >= len) return false;
            const int y = s2[line[i++]];
            if (y < 0 || y >= 128) return false;
            put(buf, pos, 7, static_cast<uint32_t>(y));
            budget -= 1;
          }
        } else if (li[ch] >= 0) {
          const int y = s2[line[i++]];
          if (y < 0) return false;
          const int w = li[ch] * 182 + y;
          if (w > 16383 - 11193) return false;
          put(buf, pos, 14, static_cast<uint32_t>(w + 11193));
          budget -= 2;
        } else {
          return false;
        }
      }
      if (budget == -2) {
        if (i >= len) return false;
        const int x = ni[line[i++]];
        if (x < 0 || x >= 32) return false;
        put(buf, pos, 5, static_cast<uint32_t>(x));
      } else if (budget == -1) {
        if (i + 2 > len) return false;
        const int hi = ai[line[i]], lo = ai[line[i + 1]];
        if ((hi | lo) < 0 || hi * 91 + lo >= 8192) return false;
        put(buf, pos, 13, static_cast<uint32_t>(hi * 91 + lo));
      }
      break;
    }
  }
  // Bits past the record are zero in every genuine line.
  for (unsigned k = rlen; k < rlen + 8; ++k)
    if (buf[k]) return false;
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
