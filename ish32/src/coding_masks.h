// The serial parts of the shift-jis and non-kana codings, worked out on bit
// masks of the whole line (bit i for the character at position i + 1 after
// the first): which characters are second bytes, where the units start.
// Shared by the vector paths. Each path's file is built for its own
// instruction set, so each gets a copy of its own (an unnamed namespace): the
// linker must not hand one path's copy to another.
#pragma once

#include <array>
#include <cstdint>

namespace ish32::masks {
namespace {

// 128-bit masks as two words.
struct M128 {
  uint64_t lo, hi;
};
inline M128 shl1(M128 a) { return {a.lo << 1, a.hi << 1 | a.lo >> 63}; }
inline M128 operator&(M128 a, M128 b) { return {a.lo & b.lo, a.hi & b.hi}; }
inline M128 operator|(M128 a, M128 b) { return {a.lo | b.lo, a.hi | b.hi}; }
inline M128 operator~(M128 a) { return {~a.lo, ~a.hi}; }
inline M128 add(M128 a, M128 b) {
  const uint64_t lo = a.lo + b.lo;
  return {lo, a.hi + b.hi + (lo < a.lo)};
}
inline unsigned bits16(M128 a, unsigned at) {
  return static_cast<unsigned>((at < 64 ? a.lo >> at : a.hi >> (at - 64)) & 0xFFFF);
}
inline uint32_t bits32(M128 a, unsigned at) {
  return static_cast<uint32_t>(at == 0 ? a.lo : at == 32 ? a.lo >> 32 : at == 64 ? a.hi : a.hi >> 32);
}

// Shift-jis state: bit i is set where character i is the second byte of a
// double-byte character, given where a character would be a lead byte if it
// were a first one. A run of lead bytes alternates first, second, first ...
// from its start, and its start is never a second byte.
inline M128 secondBytes(M128 lead) {
  const M128 even{0x5555555555555555ull, 0x5555555555555555ull};
  const M128 starts = lead & ~shl1(lead);
  const M128 evenRuns = lead & ~add(lead, starts & even);  // the carry wipes out runs that start even
  const M128 oddRuns = lead & ~evenRuns;
  return (shl1(evenRuns) & ~even) | (shl1(oddRuns) & even);
}

// Non-kana: three has bit i set where a unit starting at position i + 1
// would take three characters. Gives the starts (bit i: a unit starts at
// position i + 1, 1..76) and the position after the last unit (77, 78, 79).
//
// The line is walked a byte of the mask at a time. A unit is two or three
// long, so the first start in a byte is one of its first three bits; the
// entry of the byte holds, for each of the three, the byte's starts and
// where the next byte's first start lies, that field 14 bits each: the walk
// waits on one shift and one mask per byte, and on no branch.
struct UnitSteps {
  std::array<uint64_t, 256> t{};
};
constexpr UnitSteps makeUnitSteps() {
  UnitSteps u;
  for (unsigned b = 0; b < 256; ++b)
    for (unsigned first = 0; first < 3; ++first) {
      unsigned p = first;
      uint64_t starts = 0;
      while (p < 8) {
        starts |= uint64_t{1} << p;
        p += 2 + ((b >> p) & 1);
      }
      // the field of the next first start, and where its starts lie in it
      const uint64_t next = 14 * (p - 8) + 8;
      u.t[b] |= (starts | next << 8) << (14 * first);
    }
  return u;
}
constexpr UnitSteps kUnitSteps = makeUnitSteps();

inline M128 unitStarts(M128 three, unsigned& end) {
  uint64_t s[2] = {0, 0};
  unsigned at = 8;  // 14 * first + 8: the next first-start field, just past its starts
  for (unsigned k = 0; k < 10; ++k) {
    const uint64_t w = k < 8 ? three.lo >> (8 * k) : three.hi >> (8 * (k - 8));
    const uint64_t e = kUnitSteps.t[w & 0xFF];
    s[k / 8] |= ((e >> (at - 8)) & 0xFF) << (8 * (k % 8));
    at = static_cast<unsigned>(e >> at) & 63;
  }
  // the first start from position 77 on is where the units end
  end = 77 + static_cast<unsigned>(__builtin_ctzll(s[1] >> 12));
  return {s[0], s[1] & 0xFFF};
}

}  // namespace
}  // namespace ish32::masks
