// The CRC of a decoded record from the vectors it was made in, for the
// 128-bit and 256-bit decode kernels (coding_sse41.cpp, coding_avx2.cpp,
// both built with -mpclmul): a kernel makes its record in pieces, each a
// vector with the bytes from a fixed place of the record (zero after them),
// and checks the record's CRC from those pieces without reading back what
// it stored. Each file gets a copy of its own (an unnamed namespace), built
// with its own instruction set.
#pragma once

#include <immintrin.h>

#include <array>
#include <cstdint>

#include "x86/clmul.h"

namespace ish32::x86 {
namespace {

// The 16 bytes from record byte At on (of a record of L bytes), reversed,
// times their places' powers of x: the halves' exponents are negative for
// bytes past the record, which a line of the coding leaves zero.
template <unsigned L, int At>
struct PieceConsts {
  static constexpr int kE = 8 * (static_cast<int>(L) - At - 16) + 16;
  alignas(16) static constexpr std::array<uint64_t, 2> k = {crcdetail::xPowSigned(kE), crcdetail::xPowSigned(kE + 64)};
};
template <unsigned L, int At>
inline __m128i pieceProducts(__m128i x) {
  const __m128i rev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(crcdetail::kC.tail[0].data()));
  return fold(_mm_shuffle_epi8(x, rev), PieceConsts<L, At>::k);
}
// The sum of a record's pieces' products is what a right record of L bytes
// leaves from zero: 1D0F from FFFF.
template <unsigned L>
inline constexpr uint16_t kRecordResidue =
    static_cast<uint16_t>(0x1D0F ^ crcdetail::mulMod(0xFFFF, crcdetail::xPow(8 * L)));
template <unsigned L>
inline bool recordRight(__m128i products) {
  return reduce(products) == kRecordResidue<L>;
}

}  // namespace
}  // namespace ish32::x86
