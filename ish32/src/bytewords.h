// The line scanner's byte tests a word (8 bytes) at a time, from any place in
// a line: all of each test where the processor has no vector form of it
// (bytescan.h), the rest of a line after its whole vectors where it has
// (x86/bytescan.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ish32::bytescan::words {

// Word-at-a-time forms (any byte order): a byte below n (n <= 128), a byte equal to c.
inline uint64_t wordOf(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
constexpr uint64_t kOnes = 0x0101010101010101ull;
inline bool wordHasLess(uint64_t w, unsigned n) { return ((w - kOnes * n) & ~w & kOnes * 0x80) != 0; }
inline bool wordHas(uint64_t w, uint8_t c) { return wordHasLess(w ^ (kOnes * c), 1); }

// A control byte (below 20, or 7F) in p[i..n).
inline bool anyControl(const uint8_t* p, size_t n, size_t i = 0) {
  for (; i + 8 <= n; i += 8) {
    const uint64_t w = wordOf(p + i);
    if (wordHasLess(w, 0x20) || wordHas(w, 0x7F)) return true;
  }
  for (; i < n; ++i)
    if (p[i] < 0x20 || p[i] == 0x7F) return true;
  return false;
}

// A control byte, '&' (HTML source) or a byte beyond ASCII in p[i..n): what
// a line needs to be read in another form than it stands.
inline bool anyControlAmpOrHigh(const uint8_t* p, size_t n, size_t i = 0) {
  for (; i + 8 <= n; i += 8) {
    const uint64_t w = wordOf(p + i);
    if ((w & kOnes * 0x80) || wordHasLess(w, 0x20) || wordHas(w, 0x7F) || wordHas(w, '&')) return true;
  }
  for (; i < n; ++i)
    if (p[i] < 0x20 || p[i] >= 0x7F || p[i] == '&') return true;
  return false;
}

// One of the bytes a, b, c, d, e (repeat one to ask for fewer) in p[i..n).
inline bool anyOf(const uint8_t* p, size_t n, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, size_t i = 0) {
  for (; i + 8 <= n; i += 8) {
    const uint64_t w = wordOf(p + i);
    if (wordHas(w, a) || wordHas(w, b) || wordHas(w, c) || wordHas(w, d) || wordHas(w, e)) return true;
  }
  for (; i < n; ++i)
    if (p[i] == a || p[i] == b || p[i] == c || p[i] == d || p[i] == e) return true;
  return false;
}

}  // namespace ish32::bytescan::words
