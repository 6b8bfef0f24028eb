// Tests over the bytes of a line, a vector (or a word) at a time: the scanner
// asks them of every line of a text, and most lines are not ISH lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ish32::bytescan {

// Word-at-a-time forms (any byte order): a byte below n (n <= 128), a byte equal to c.
inline uint64_t wordOf(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
constexpr uint64_t kOnes = 0x0101010101010101ull;
inline bool wordHasLess(uint64_t w, unsigned n) { return ((w - kOnes * n) & ~w & kOnes * 0x80) != 0; }
inline bool wordHas(uint64_t w, uint8_t c) { return wordHasLess(w ^ (kOnes * c), 1); }

// A control byte (below 20, or 7F).
inline bool anyControl(const uint8_t* p, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i del = _mm_set1_epi8(0x7F);
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // below 20 as unsigned: min(x, 1F) == x
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(0x1F)), x);
    if (_mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(x, del)))) return true;
  }
#endif
  for (; i + 8 <= n; i += 8) {
    const uint64_t w = wordOf(p + i);
    if (wordHasLess(w, 0x20) || wordHas(w, 0x7F)) return true;
  }
  for (; i < n; ++i)
    if (p[i] < 0x20 || p[i] == 0x7F) return true;
  return false;
}

// A control byte, '&' (HTML source) or a byte beyond ASCII: what a line
// needs to be read in another form than it stands.
inline bool anyControlAmpOrHigh(const uint8_t* p, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i del = _mm_set1_epi8(0x7F), amp = _mm_set1_epi8('&'), low = _mm_set1_epi8(0x1F);
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(x, low), x), _mm_cmpeq_epi8(x, del)),
                                   _mm_or_si128(_mm_cmpeq_epi8(x, amp), x));  // x: its high bits
    if (_mm_movemask_epi8(m)) return true;
  }
#endif
  for (; i + 8 <= n; i += 8) {
    const uint64_t w = wordOf(p + i);
    if ((w & kOnes * 0x80) || wordHasLess(w, 0x20) || wordHas(w, 0x7F) || wordHas(w, '&')) return true;
  }
  for (; i < n; ++i)
    if (p[i] < 0x20 || p[i] >= 0x7F || p[i] == '&') return true;
  return false;
}

// One of the bytes a, b, c, d, e (repeat one to ask for fewer).
inline bool anyOf(const uint8_t* p, size_t n, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(static_cast<char>(a)), vb = _mm_set1_epi8(static_cast<char>(b)),
                vc = _mm_set1_epi8(static_cast<char>(c)), vd = _mm_set1_epi8(static_cast<char>(d)),
                ve = _mm_set1_epi8(static_cast<char>(e));
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)),
                                   _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, vc), _mm_cmpeq_epi8(x, vd)),
                                                _mm_cmpeq_epi8(x, ve)));
    if (_mm_movemask_epi8(m)) return true;
  }
#endif
  for (; i + 8 <= n; i += 8) {
    const uint64_t w = wordOf(p + i);
    if (wordHas(w, a) || wordHas(w, b) || wordHas(w, c) || wordHas(w, d) || wordHas(w, e)) return true;
  }
  for (; i < n; ++i)
    if (p[i] == a || p[i] == b || p[i] == c || p[i] == d || p[i] == e) return true;
  return false;
}

}  // namespace ish32::bytescan
