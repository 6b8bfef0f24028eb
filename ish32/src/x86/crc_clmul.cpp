// CRC-16 by carry-less multiplication (PCLMULQDQ); this file alone is built
// with -msse4.1 -mpclmul.
#include <immintrin.h>

#include "crc_tables.h"
#include "x86/paths.h"

namespace ish32::x86 {
namespace {

using namespace crcdetail;

inline __m128i clmul(uint64_t a, uint64_t k) {
  return _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(a)),
                              _mm_cvtsi64_si128(static_cast<long long>(k)), 0x00);
}

// Both halves of a block (bytes in message order, reversed so that the last
// byte is the lowest) times their constants.
inline __m128i fold(__m128i x, const std::array<uint64_t, 2>& k) {
  const __m128i kk = _mm_load_si128(reinterpret_cast<const __m128i*>(k.data()));
  return _mm_xor_si128(_mm_clmulepi64_si128(x, kk, 0x00), _mm_clmulepi64_si128(x, kk, 0x11));
}

// A sum of products (below x^80, congruent to the register) to the register,
// without leaving the vector registers.
inline uint16_t reduce(__m128i acc) {
  const __m128i k = _mm_set_epi64x(static_cast<long long>(kC.mu), static_cast<long long>(kC.x64));
  // below x^64: the top 16 bits times x^64 mod P (the high half is left as it was, and never used)
  const __m128i b = _mm_xor_si128(acc, _mm_clmulepi64_si128(acc, k, 0x01));
  // Barrett: q = floor(b / P) = floor((b >> 16) * mu / x^48); the remainder is what q * P leaves of b
  const __m128i q = _mm_srli_si128(_mm_clmulepi64_si128(_mm_srli_epi64(b, 16), k, 0x10), 6);
  const __m128i r = _mm_xor_si128(b, _mm_clmulepi64_si128(q, _mm_cvtsi32_si128(0x1021), 0x00));
  return static_cast<uint16_t>(_mm_cvtsi128_si32(r));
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

extern const CrcKernels kClmulCrc = {updateByPieces<piece>, payload<60>, payload<66>, payload<70>};

}  // namespace ish32::x86
