// CRC-16 by carry-less multiplication (PCLMULQDQ); this file alone is built
// with -msse4.1 -mpclmul.
#include <immintrin.h>

#include "crc_tables.h"

namespace ish32::crcdetail {
namespace {

inline __m128i clmul(uint64_t a, uint16_t k) {
  return _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(a)), _mm_cvtsi32_si128(k), 0x00);
}

// A polynomial of degree below 80 to one of degree below 32 with the same
// remainder.
inline uint32_t reduce(__m128i t) {
  const uint64_t lo = static_cast<uint64_t>(_mm_cvtsi128_si64(t));
  const uint64_t hi = static_cast<uint64_t>(_mm_extract_epi64(t, 1));
  const uint64_t u = lo ^ static_cast<uint64_t>(_mm_cvtsi128_si64(clmul(hi, kWordShift[1])));
  const uint64_t v = (u & 0xFFFFFFFFu) ^ static_cast<uint64_t>(_mm_cvtsi128_si64(clmul(u >> 32, kX32)));
  return static_cast<uint32_t>(v) ^ static_cast<uint32_t>(_mm_cvtsi128_si64(clmul(v >> 32, kX32)));
}

}  // namespace

// The message is cut into 64-bit words, each one multiplied by x^(64 i) mod P
// for the i words after it (independent products, no chain through the
// bytes), 8 words at a time; a residue of 32 bits carries from one group to
// the next. The start register is added to the first two bytes.
uint16_t crc16Clmul(uint16_t reg, const uint8_t* p, size_t n) {
  if (n < 16) return crc16Table(reg, p, n);
  const size_t head = n % 8;
  if (head) {
    reg = crc16Table(reg, p, head);
    p += head;
    n -= head;
  }
  size_t words = n / 8;
  uint32_t x = 0;
  bool first = true;
  while (words) {
    const size_t c = words < 8 ? words : 8;
    __m128i t = first ? _mm_setzero_si128() : clmul(x, kWordShift[c]);
    for (size_t j = 0; j + 1 < c; ++j) {
      uint64_t w = loadBE64(p + 8 * j);
      if (first && j == 0) w ^= static_cast<uint64_t>(reg) << 48;
      t = _mm_xor_si128(t, clmul(w, kWordShift[c - 1 - j]));
    }
    uint64_t last = loadBE64(p + 8 * (c - 1));
    if (first && c == 1) last ^= static_cast<uint64_t>(reg) << 48;
    t = _mm_xor_si128(t, _mm_cvtsi64_si128(static_cast<long long>(last)));
    x = reduce(t);
    first = false;
    p += 8 * c;
    words -= c;
  }
  return residueToRegister(x);
}

}  // namespace ish32::crcdetail
