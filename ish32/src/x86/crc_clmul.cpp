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
// by Barrett: q = floor(acc / P) = floor((acc >> 16) * floor(x^80 / P) / x^64),
// whose top bit is acc >> 16 itself; the remainder is what q * P leaves of
// acc's low 16 bits. Two multiplications, in the vector registers.
inline uint16_t reduce(__m128i acc) {
  const __m128i k = _mm_set_epi64x(0x1021, static_cast<long long>(kC.mu80));
  const __m128i t = _mm_srli_si128(acc, 2);
  const __m128i q = _mm_xor_si128(t, _mm_srli_si128(_mm_clmulepi64_si128(t, k, 0x00), 8));
  return static_cast<uint16_t>(_mm_cvtsi128_si32(_mm_xor_si128(acc, _mm_clmulepi64_si128(q, k, 0x10))));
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

// Data of a fixed length, as whole vectors from its start: the length fixed,
// so the loop unrolls; the last vector keeps the bytes before N.
template <size_t N>
uint16_t fixed(const uint8_t* p) {
  constexpr auto& f = kFromStart<N>;
  __m128i acc = _mm_setzero_si128();
  for (size_t k = 0; k < f.kBlocks; ++k) {
    const __m128i sh = _mm_load_si128(reinterpret_cast<const __m128i*>(kC.tail[k + 1 < f.kBlocks ? 0 : N % 16].data()));
    acc = _mm_xor_si128(acc, fold(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k)), sh),
                                  f.block[k]));
  }
  return reduce(acc);
}

}  // namespace

extern const CrcKernels kClmulCrc = {updateByPieces<piece>, fixed<60>, fixed<66>, fixed<70>,
                                     fixed<63>,             fixed<69>, fixed<73>};

}  // namespace ish32::x86
