// The line scanner's byte tests (see bytescan.h) on SSE2 vectors, which every
// x86-64 processor has: the build takes this header in place of bytescan.h
// there (ISH32_BYTESCAN). The rest of a line after its whole vectors goes a
// word at a time (bytewords.h).
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "bytewords.h"

namespace ish32::bytescan {

// A control byte (below 20, or 7F).
inline bool anyControl(const uint8_t* p, size_t n) {
  size_t i = 0;
  const __m128i del = _mm_set1_epi8(0x7F);
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // below 20 as unsigned: min(x, 1F) == x
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(0x1F)), x);
    if (_mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(x, del)))) return true;
  }
  return words::anyControl(p, n, i);
}

// A control byte, '&' (HTML source) or a byte beyond ASCII: what a line
// needs to be read in another form than it stands.
inline bool anyControlAmpOrHigh(const uint8_t* p, size_t n) {
  size_t i = 0;
  const __m128i del = _mm_set1_epi8(0x7F), amp = _mm_set1_epi8('&'), low = _mm_set1_epi8(0x1F);
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(x, low), x), _mm_cmpeq_epi8(x, del)),
                                   _mm_or_si128(_mm_cmpeq_epi8(x, amp), x));  // x: its high bits
    if (_mm_movemask_epi8(m)) return true;
  }
  return words::anyControlAmpOrHigh(p, n, i);
}

// One of the bytes a, b, c, d, e (repeat one to ask for fewer).
inline bool anyOf(const uint8_t* p, size_t n, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e) {
  size_t i = 0;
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
  return words::anyOf(p, n, a, b, c, d, e, i);
}

// Bit i: p[i] (i < 64; all 64 bytes may be read) is an LF or a CR.
inline uint64_t lineEnds64(const uint8_t* p) {
  uint64_t m = 0;
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  for (unsigned k = 0; k < 4; ++k) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    m |= static_cast<uint64_t>(static_cast<uint16_t>(
             _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, lf), _mm_cmpeq_epi8(x, cr)))))
         << (16 * k);
  }
  return m;
}

// Where the run of quiet lines at b[from..end) ends (see
// LineReader::skipQuietLines): just after the last LF before the first
// byte that is not quiet, looked for a vector at a time.
inline size_t quietLinesEnd(const uint8_t* b, size_t from, size_t end) {
  size_t to = from;  // just after the last LF of the quiet run
  for (size_t i = from; i + 16 <= end; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i lf = _mm_cmpeq_epi8(x, _mm_set1_epi8('\n'));
    // controls but LF, 7F and above (sign bit), and the marks
    const __m128i ctl = _mm_andnot_si128(lf, _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(0x1F)), x));
    __m128i loud = _mm_or_si128(_mm_or_si128(ctl, x), _mm_cmpeq_epi8(x, _mm_set1_epi8(0x7F)));
    loud = _mm_or_si128(loud, _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('!')), _mm_cmpeq_epi8(x, _mm_set1_epi8('#'))));
    loud = _mm_or_si128(loud, _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('&')), _mm_cmpeq_epi8(x, _mm_set1_epi8('<'))));
    loud = _mm_or_si128(loud, _mm_cmpeq_epi8(x, _mm_set1_epi8('[')));
    // ('>', a quote mark, is quiet: without a '<' the line holds no <br>)
    unsigned f = static_cast<unsigned>(_mm_movemask_epi8(lf));
    const unsigned l = static_cast<unsigned>(_mm_movemask_epi8(loud));
    if (l) f &= (l & (0u - l)) - 1;  // the line ends before the first loud byte
    if (f) to = i + 31 - static_cast<size_t>(__builtin_clz(f)) + 1;
    if (l) break;
  }
  return to;
}

// No control byte, '&', '<' or byte beyond ASCII in p[0..len), and no '!',
// '#' or '[' in its first `reach` bytes, in one pass (16 bytes past the line
// may be read).
inline bool plainBytes(const uint8_t* p, size_t len, size_t reach) {
  const __m128i idx = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  for (size_t i = 0; i < len; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i bad = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(0x1F)), x), _mm_cmpeq_epi8(x, _mm_set1_epi8(0x7F))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('&')), _mm_cmpeq_epi8(x, _mm_set1_epi8('<'))), x));
    if (i < reach) {
      const __m128i mark = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('!')), _mm_cmpeq_epi8(x, _mm_set1_epi8('#'))),
                                        _mm_cmpeq_epi8(x, _mm_set1_epi8('[')));
      bad = _mm_or_si128(bad, _mm_and_si128(mark, _mm_cmplt_epi8(idx, _mm_set1_epi8(static_cast<char>(std::min<size_t>(reach - i, 16))))));
    }
    if (len - i < 16) bad = _mm_and_si128(bad, _mm_cmplt_epi8(idx, _mm_set1_epi8(static_cast<char>(len - i))));
    if (_mm_movemask_epi8(bad)) return false;
  }
  return true;
}

// The first i >= from, i + dist < n, where p[i] and p[i + dist], upper case
// made lower (| 20), are a and b; n if none: a vector of places at a time.
inline size_t pairAt(const uint8_t* p, size_t n, size_t from, uint8_t a, uint8_t b, size_t dist) {
  const __m128i va = _mm_set1_epi8(static_cast<char>(a)), vb = _mm_set1_epi8(static_cast<char>(b)),
                lower = _mm_set1_epi8(0x20);
  size_t i = from;
  for (; i + dist + 16 <= n; i += 16) {
    const __m128i x = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), lower);
    const __m128i y = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + dist)), lower);
    if (const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(y, vb)))))
      return i + static_cast<size_t>(__builtin_ctz(m));
  }
  for (; i + dist < n; ++i)
    if ((p[i] | 0x20) == a && (p[i + dist] | 0x20) == b) return i;
  return n;
}

}  // namespace ish32::bytescan
