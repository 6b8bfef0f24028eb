// The character alphabets of the four codings, made at compile time, and the
// forms the vector paths take them in (runs of consecutive characters,
// nibble sets).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ish32::alpha {

struct Range {
  uint8_t lo, hi;
};

template <size_t N>
struct Alphabet {
  std::array<uint8_t, N> chars{};
  std::array<int16_t, 256> inv{};  // index of a character, -1 if it is not in the alphabet
  static constexpr size_t size = N;
};

template <size_t N, size_t R>
constexpr Alphabet<N> make(const Range (&ranges)[R]) {
  Alphabet<N> a;
  size_t k = 0;
  for (const Range& r : ranges)
    for (unsigned c = r.lo; c <= r.hi; ++c) a.chars[k++] = static_cast<uint8_t>(c);
  for (auto& v : a.inv) v = -1;
  for (size_t i = 0; i < N; ++i) a.inv[a.chars[i]] = static_cast<int16_t>(i);
  if (k != N) throw "alphabet size";  // not a constant expression: stops the build
  return a;
}

inline constexpr Range kA[] = {{0x21, 0x22}, {0x24, 0x2D}, {0x2F, 0x5F}, {0x61, 0x7E}};
inline constexpr Range kK[] = {{0x23, 0x23}, {0x25, 0x27}, {0x29, 0x29}, {0x2B, 0x2C}, {0x3F, 0x3F},
                               {0x2F, 0x2F}, {0x32, 0x32}, {0x34, 0x3E}, {0x41, 0x49}, {0x4B, 0x4C},
                               {0x4E, 0x4F}, {0x52, 0x52}, {0x54, 0x5E}, {0x61, 0x6E}, {0x70, 0x76},
                               {0x78, 0x7A}, {0x7C, 0x7C}, {0xA1, 0xAC}, {0xAE, 0xB2}, {0xB4, 0xBE},
                               {0xC0, 0xCC}, {0xCE, 0xD2}, {0xD4, 0xDE}};
inline constexpr Range kS1[] = {{0x40, 0x5F}, {0x61, 0x7E}, {0x27, 0x2F}, {0x89, 0x97},
                                {0x30, 0x30}, {0x99, 0x9F}, {0xA1, 0xE9}, {0x31, 0x3F}};
inline constexpr Range kS2[] = {{0x40, 0x5F}, {0x61, 0x7E}, {0x80, 0x9F}, {0xA1, 0xF8}};
inline constexpr Range kLead[] = {{0x89, 0x97}, {0x99, 0x9F}, {0xE0, 0xE9}};
inline constexpr Range kN[] = {{0x21, 0x22}, {0x24, 0x2D}, {0x2F, 0x5F}, {0x61, 0x7E},
                               {0x89, 0x97}, {0x99, 0x9F}, {0xE0, 0xE9}};

inline constexpr auto A = make<91>(kA);
inline constexpr auto K = make<128>(kK);
inline constexpr auto S1 = make<182>(kS1);
inline constexpr auto S2 = make<182>(kS2);
inline constexpr auto LEAD = make<32>(kLead);
inline constexpr auto N = make<123>(kN);

// The lead-byte test of the classic converter (80-9F, E0-E9).
constexpr bool isLead(unsigned c) { return (c >= 0x80 && c <= 0x9F) || (c >= 0xE0 && c <= 0xE9); }

// The last character of a shift-jis line stands for 7 bits. As a first byte
// it has no second byte to lead, so S1's lead bytes (89-9F) move up to C9-DF.
constexpr uint8_t shiftJisLast(unsigned x, bool second) {
  if (second) return S2.chars[x];
  const uint8_t ch = S1.chars[x];
  return ch >= 0x89 && ch <= 0x9F ? static_cast<uint8_t>(ch + 0x40) : ch;
}
// Its 7 bits, or -1 where the character cannot end a line.
constexpr int shiftJisLastBits(uint8_t ch, bool second) {
  int x;
  if (second) x = S2.inv[ch];
  else if (ch >= 0xC9 && ch <= 0xDF) x = S1.inv[ch - 0x40];
  else if (isLead(ch)) return -1;
  else x = S1.inv[ch];
  return x >= 0 && x < 128 ? x : -1;
}

// An alphabet as runs of consecutive characters: from index start[i] on,
// character = index + offset[i] (mod 256). The vector paths add the offset
// differences under compare masks, which is cheap for few runs.
template <size_t MaxRuns>
struct Runs {
  std::array<uint8_t, MaxRuns> start{};
  std::array<uint8_t, MaxRuns> offset{};
  size_t count = 0;
};

template <size_t MaxRuns, size_t N>
constexpr Runs<MaxRuns> runsOf(const Alphabet<N>& a) {
  Runs<MaxRuns> r;
  for (size_t i = 0; i < N; ++i) {
    const uint8_t off = static_cast<uint8_t>(a.chars[i] - i);
    if (r.count == 0 || off != r.offset[r.count - 1]) {
      if (r.count == MaxRuns) throw "too many runs";
      r.start[r.count] = static_cast<uint8_t>(i);
      r.offset[r.count] = off;
      ++r.count;
    }
  }
  return r;
}

// The same for the inverse: runs over the character values that are in
// the alphabet (index = character + offset), plus the ranges of valid characters.
template <size_t MaxRuns>
struct InvRuns {
  std::array<uint8_t, MaxRuns> start{};   // first character of the run
  std::array<uint8_t, MaxRuns> offset{};  // index - character (mod 256)
  size_t count = 0;
};

template <size_t MaxRuns, size_t N>
constexpr InvRuns<MaxRuns> invRunsOf(const Alphabet<N>& a) {
  InvRuns<MaxRuns> r;
  for (unsigned c = 0; c < 256; ++c) {
    const int v = a.inv[c];
    if (v < 0) continue;  // a gap between runs of the same offset needs no new run
    const uint8_t off = static_cast<uint8_t>(v - static_cast<int>(c));
    if (r.count == 0 || off != r.offset[r.count - 1]) {
      if (r.count == MaxRuns) throw "too many runs";
      r.start[r.count] = static_cast<uint8_t>(c);
      r.offset[r.count] = off;
      ++r.count;
    }
  }
  return r;
}

// A set of byte values tested by two nibble look-ups: c is in the set when
// lo[c & 15] & hi[c >> 4] is not zero. Rows (high nibbles) with the same
// pattern of low nibbles share a bit; `twice` splits the classes over two
// such pairs when one byte of bits is not enough.
struct NibbleSet {
  std::array<uint8_t, 16> lo1{}, hi1{}, lo2{}, hi2{};
  bool twice = false;
};

template <size_t N>
constexpr NibbleSet nibbleSetOf(const Alphabet<N>& a) {
  std::array<uint16_t, 16> rows{};
  for (unsigned c = 0; c < 256; ++c)
    if (a.inv[c] >= 0) rows[c >> 4] = static_cast<uint16_t>(rows[c >> 4] | (1u << (c & 15)));
  std::array<uint16_t, 16> classes{};
  size_t n = 0;
  NibbleSet s;
  for (unsigned h = 0; h < 16; ++h) {
    if (!rows[h]) continue;
    size_t k = 0;
    while (k < n && classes[k] != rows[h]) ++k;
    if (k == n) {
      if (n == 16) throw "too many classes";
      classes[n++] = rows[h];
    }
    const uint8_t bit = static_cast<uint8_t>(1u << (k % 8));
    if (k < 8) s.hi1[h] = static_cast<uint8_t>(s.hi1[h] | bit);
    else s.hi2[h] = static_cast<uint8_t>(s.hi2[h] | bit);
    for (unsigned l = 0; l < 16; ++l)
      if (rows[h] >> l & 1) {
        if (k < 8) s.lo1[l] = static_cast<uint8_t>(s.lo1[l] | bit);
        else s.lo2[l] = static_cast<uint8_t>(s.lo2[l] | bit);
      }
  }
  s.twice = n > 8;
  return s;
}

}  // namespace ish32::alpha
