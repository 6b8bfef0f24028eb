// The serial parts of the shift-jis and non-kana codings, worked out on bit
// masks of the whole line (bit i for the character at position i + 1 after
// the first): which characters are second bytes, where the units start.
// Shared by the vector paths; included into each path's own namespace.
#pragma once

#include <cstdint>

namespace ish32::masks {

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
// Between two units of three the starts step by two, so a run of starts is
// every other bit up to the first unit of three on it, which moves the next
// run to the other parity: one step per unit of three.
inline M128 unitStarts(M128 three, unsigned& end) {
  constexpr uint64_t kEven = 0x5555555555555555ull;
  uint64_t s0 = 0, s1 = 0;
  unsigned a = 0;  // the bit of the next start
  while (a < 64) {
    const uint64_t from = ((a & 1) ? ~kEven : kEven) & (~uint64_t{0} << a);
    const uint64_t cand = three.lo & from;
    if (!cand) {
      s0 |= from;
      a = 64 + (a & 1);
      break;
    }
    const unsigned q = static_cast<unsigned>(__builtin_ctzll(cand));
    s0 |= from & (~uint64_t{0} >> (63 - q));
    a = q + 3;
  }
  // bits 64..75 (positions 65..76)
  for (;;) {
    const unsigned b = a - 64;
    if (b >= 12) break;
    const uint64_t from = ((b & 1) ? ~kEven : kEven) & (~uint64_t{0} << b) & 0xFFF;
    const uint64_t cand = three.hi & from;
    if (!cand) {
      s1 |= from;
      a = 64 + (63 - static_cast<unsigned>(__builtin_clzll(from))) + 2;
      break;
    }
    const unsigned q = static_cast<unsigned>(__builtin_ctzll(cand));
    s1 |= from & (~uint64_t{0} >> (63 - q));
    a = 64 + q + 3;
  }
  end = a + 1;
  return {s0, s1};
}

}  // namespace ish32::masks
