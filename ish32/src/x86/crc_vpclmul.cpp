// CRC-16 of the fixed lengths by carry-less multiplication on 256-bit vectors
// (VPCLMULQDQ, two blocks an instruction), for the AVX2 path; this file alone
// is built with -mavx2 -mvpclmulqdq -mpclmul. Data of any length goes the
// 128-bit way (crc_clmul.cpp).
#include <immintrin.h>

#include "crc_tables.h"
#include "x86/clmul.h"
#include "x86/paths.h"

namespace ish32::x86 {
namespace {

using namespace crcdetail;

// Blocks two at a time, each read as the 16 bytes the AVX2 path's decode
// kernels store (coding_avx2.cpp): the record check's reads take whole stores.
template <size_t N>
uint16_t fixed(const uint8_t* p) {
  constexpr auto& f = kFromStart<N>;
  __m256i acc = _mm256_setzero_si256();
  size_t k = 0;
  for (; k + 2 <= f.kBlocks; k += 2) {
    const __m256i x = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 16 * k + 16),
                                          reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m256i sh = _mm256_set_m128i(blockShuffle<N>(k + 1), blockShuffle<N>(k));
    const __m256i kk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.block[k].data()));
    const __m256i y = _mm256_shuffle_epi8(x, sh);
    acc = _mm256_xor_si256(acc, _mm256_xor_si256(_mm256_clmulepi64_epi128(y, kk, 0x00), _mm256_clmulepi64_epi128(y, kk, 0x11)));
  }
  __m128i sum = _mm_xor_si128(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
  if (k < f.kBlocks) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    sum = _mm_xor_si128(sum, fold(_mm_shuffle_epi8(x, blockShuffle<N>(k)), f.block[k]));
  }
  return reduce(sum);
}

}  // namespace

extern const CrcKernels kVpclmulCrc = {clmulUpdate, fixed<60>, fixed<66>, fixed<70>,
                                       fixed<63>,   fixed<69>, fixed<73>};

}  // namespace ish32::x86
