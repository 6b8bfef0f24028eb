// CRC-16 by carry-less multiplication (PCLMULQDQ); this file alone is built
// with -msse4.1 -mpclmul.
#include <immintrin.h>

#include "crc_tables.h"
#include "x86/clmul.h"
#include "x86/paths.h"

namespace ish32::x86 {
namespace {

using namespace crcdetail;

inline __m128i clmul(uint64_t a, uint64_t k) {
  return _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(a)),
                              _mm_cvtsi64_si128(static_cast<long long>(k)), 0x00);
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

}  // namespace

uint16_t clmulUpdate(uint16_t reg, const uint8_t* p, size_t n) { return updateByPieces<piece>(reg, p, n); }

namespace {

// Data of a fixed length, as whole vectors from its start: the length fixed,
// so the loop unrolls; the last vector keeps the bytes before N.
template <size_t N>
uint16_t fixed(const uint8_t* p) {
  constexpr auto& f = kFromStart<N>;
  __m128i acc = _mm_setzero_si128();
  for (size_t k = 0; k < f.kBlocks; ++k) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    acc = _mm_xor_si128(acc, fold(_mm_shuffle_epi8(x, blockShuffle<N>(k)), f.block[k]));
  }
  return reduce(acc);
}

}  // namespace

extern const CrcKernels kClmulCrc = {clmulUpdate,            fixed<60>, fixed<66>, fixed<70>,
                                     fixed<63>,             fixed<69>, fixed<73>};

}  // namespace ish32::x86
