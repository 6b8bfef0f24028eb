// CRC-16 by carry-less multiplication (PCLMULQDQ); this file alone is built
// with -msse4.1 -mpclmul.
#include <immintrin.h>

#include "crc_tables.h"

namespace ish32::crcdetail {
namespace {

inline __m128i clmul(uint64_t a, uint16_t k) {
  return _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(a)), _mm_cvtsi32_si128(k), 0x00);
}

// 16 <= n <= kMaxPiece. The message is cut into 16-byte blocks from its end
// (and a start of n mod 16 bytes); each 64-bit half is multiplied by x^(64 i)
// mod P for the i halves after it: independent products, no chain through
// the bytes. The start register adds reg * x^(8n) to the result.
uint16_t piece(uint16_t reg, const uint8_t* p, size_t n) {
  const __m128i rev = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const size_t head = n % 16, blocks = n / 16;
  const uint8_t* end = p + n;
  __m128i acc = _mm_setzero_si128();
  for (size_t b = 0; b < blocks; ++b) {
    const __m128i x = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16 * (b + 1))), rev);
    const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kC.block[b].data()));
    acc = _mm_xor_si128(acc, _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)));
  }
  if (head) {
    const __m128i sh = _mm_load_si128(reinterpret_cast<const __m128i*>(kC.head[head].data()));
    const __m128i x = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), sh);
    const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kC.block[blocks].data()));
    acc = _mm_xor_si128(acc, _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)));
  }
  // below 80 bits to below 64 with the same remainder; the register's share
  acc = _mm_xor_si128(acc, clmul(static_cast<uint64_t>(_mm_extract_epi64(acc, 1)), kWordShift[1]));
  acc = _mm_xor_si128(acc, clmul(reg, kC.reg[n]));
  return residue64ToRegister(static_cast<uint64_t>(_mm_cvtsi128_si64(acc)));
}

}  // namespace

uint16_t crc16ClmulPiece(uint16_t reg, const uint8_t* p, size_t n) { return piece(reg, p, n); }

}  // namespace ish32::crcdetail
