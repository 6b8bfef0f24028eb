// The steps of the CRC-16 by carry-less multiplication that the x86-64 CRC
// files share (crc_clmul.cpp on 128-bit vectors, crc_vpclmul.cpp on 256,
// crc_avx512.cpp on 512). Each file is built with its own instruction set,
// so each gets a copy of its own (an unnamed namespace): the linker must not
// hand one file's copy to another.
#pragma once

#include <immintrin.h>

#include "crc_tables.h"

namespace ish32::x86 {
namespace {

// Both halves of a block (bytes in message order, reversed so that the last
// byte is the lowest) times their constants.
inline __m128i fold(__m128i x, const std::array<uint64_t, 2>& k) {
  const __m128i kk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k.data()));
  return _mm_xor_si128(_mm_clmulepi64_si128(x, kk, 0x00), _mm_clmulepi64_si128(x, kk, 0x11));
}

// A sum of products (below x^80, congruent to the register) to the register,
// by Barrett: q = floor(acc / P) = floor((acc >> 16) * floor(x^80 / P) / x^64),
// whose top bit is acc >> 16 itself; the remainder is what q * P leaves of
// acc's low 16 bits. Two multiplications, in the vector registers.
inline uint16_t reduce(__m128i acc) {
  const __m128i k = _mm_set_epi64x(0x1021, static_cast<long long>(crcdetail::kC.mu80));
  const __m128i t = _mm_srli_si128(acc, 2);
  const __m128i q = _mm_xor_si128(t, _mm_srli_si128(_mm_clmulepi64_si128(t, k, 0x00), 8));
  return static_cast<uint16_t>(_mm_cvtsi128_si32(_mm_xor_si128(acc, _mm_clmulepi64_si128(q, k, 0x10))));
}

// The byte shuffle of block k of data of a fixed length N read as whole
// vectors from its start: reversed, and the last block cut at N.
template <size_t N>
inline __m128i blockShuffle(size_t k) {
  constexpr size_t kBlocks = (N + 15) / 16;
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(crcdetail::kC.tail[k + 1 < kBlocks ? 0 : N % 16].data()));
}

}  // namespace
}  // namespace ish32::x86
