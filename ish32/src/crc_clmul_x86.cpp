// CRC-16 by carry-less multiplication (PCLMULQDQ); this file alone is built
// with -msse4.1 -mpclmul.
#include <immintrin.h>

#include "crc_tables.h"

namespace ish32::crcdetail {
namespace {

inline __m128i clmul(uint64_t a, uint64_t k) {
  return _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(a)),
                              _mm_cvtsi64_si128(static_cast<long long>(k)), 0x00);
}
inline uint64_t low64(__m128i x) { return static_cast<uint64_t>(_mm_cvtsi128_si64(x)); }

// Both halves of a block (bytes in message order, reversed so that the last
// byte is the lowest) times their constants.
inline __m128i fold(__m128i x, const std::array<uint64_t, 2>& k) {
  const __m128i kk = _mm_load_si128(reinterpret_cast<const __m128i*>(k.data()));
  return _mm_xor_si128(_mm_clmulepi64_si128(x, kk, 0x00), _mm_clmulepi64_si128(x, kk, 0x11));
}

// A sum of products (below x^80, congruent to the register) to the register.
inline uint16_t reduce(__m128i acc) {
  // below x^64: the top 16 bits times x^64 mod P
  const uint64_t b = low64(_mm_xor_si128(acc, clmul(static_cast<uint64_t>(_mm_extract_epi64(acc, 1)), kC.x64)));
  // Barrett: q = floor(b / P), the remainder is what q * P leaves of b
  const __m128i t = clmul(b >> 16, kC.mu);
  const uint64_t q = low64(t) >> 48 | static_cast<uint64_t>(_mm_extract_epi64(t, 1)) << 16;
  return static_cast<uint16_t>(b ^ low64(clmul(q, 0x1021)));
}

const __m128i kRev = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);

// The message is cut into 16-byte blocks from its end (and a start of n mod
// 16 bytes); each 64-bit half is multiplied by its place's power of x mod P:
// independent products, no chain through the bytes.
inline __m128i products(const uint8_t* p, size_t n) {
  const size_t head = n % 16, blocks = n / 16;
  const uint8_t* end = p + n;
  __m128i acc = _mm_setzero_si128();
  for (size_t b = 0; b < blocks; ++b)
    acc = _mm_xor_si128(acc, fold(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16 * (b + 1))), kRev),
                                  kC.block[b]));
  if (head) {
    const __m128i sh = _mm_load_si128(reinterpret_cast<const __m128i*>(kC.head[head].data()));
    acc = _mm_xor_si128(acc, fold(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), sh),
                                  kC.block[blocks]));
  }
  return acc;
}

// 16 <= n <= kMaxPiece; the start register adds reg * x^(8n).
uint16_t piece(uint16_t reg, const uint8_t* p, size_t n) {
  return reduce(_mm_xor_si128(products(p, n), clmul(reg, kC.reg[n])));
}

// A record's payload: the length fixed, so the loop unrolls. 16 bytes are
// read from its start whatever its length.
template <size_t N>
uint16_t payload(const uint8_t* p) {
  return reduce(products(p, N));
}

}  // namespace

uint16_t crc16ClmulPiece(uint16_t reg, const uint8_t* p, size_t n) { return piece(reg, p, n); }

uint16_t crc16ClmulPayload(const uint8_t* p, size_t n) {
  switch (n) {
    case 60: return payload<60>(p);
    case 66: return payload<66>(p);
    case 70: return payload<70>(p);
    default: return piece(0, p, n);
  }
}

}  // namespace ish32::crcdetail
