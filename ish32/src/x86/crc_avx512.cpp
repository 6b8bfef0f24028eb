// CRC-16 of the fixed lengths by carry-less multiplication on 512-bit vectors
// (VPCLMULQDQ, four blocks an instruction), for the AVX-512 path; this file
// alone is built with -mavx512f -mavx512bw -mvpclmulqdq -mpclmul. Data of any
// length goes the 128-bit way (crc_clmul.cpp).
#include <immintrin.h>

#include "crc_tables.h"
#include "x86/clmul.h"
#include "x86/paths.h"

// GCC 12 takes the "undefined" operand its own AVX-512 intrinsics pass for
// lanes they do not keep for a value read uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace ish32::x86 {
namespace {

using namespace crcdetail;

// The first four blocks in one vector, read as the 32 bytes the AVX-512
// path's decode kernels store (coding_avx512.cpp) so that the record check's
// reads take whole stores; a fifth as 16.
template <size_t N>
uint16_t fixed(const uint8_t* p) {
  constexpr auto& f = kFromStart<N>;
  static_assert(f.kBlocks == 4 || f.kBlocks == 5);
  const __m512i x = _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), 1);
  const __m512i sh = _mm512_inserti64x4(
      _mm512_castsi256_si512(_mm256_set_m128i(blockShuffle<N>(1), blockShuffle<N>(0))),
      _mm256_set_m128i(blockShuffle<N>(3), blockShuffle<N>(2)), 1);
  const __m512i kk = _mm512_loadu_si512(f.block[0].data());
  const __m512i y = _mm512_shuffle_epi8(x, sh);
  const __m512i z = _mm512_xor_si512(_mm512_clmulepi64_epi128(y, kk, 0x00), _mm512_clmulepi64_epi128(y, kk, 0x11));
  const __m256i h = _mm256_xor_si256(_mm512_castsi512_si256(z), _mm512_extracti64x4_epi64(z, 1));
  __m128i sum = _mm_xor_si128(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
  if constexpr (f.kBlocks == 5) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 64));
    sum = _mm_xor_si128(sum, fold(_mm_shuffle_epi8(b, blockShuffle<N>(4)), f.block[4]));
  }
  return reduce(sum);
}

}  // namespace

extern const CrcKernels kAvx512Crc = {clmulUpdate, fixed<60>, fixed<66>, fixed<70>,
                                      fixed<63>,   fixed<69>, fixed<73>};

}  // namespace ish32::x86
