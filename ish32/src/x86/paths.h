// What the x86-64 folder gives the chooser (simd.cpp): its vector paths,
// whether this processor runs them, and its CRC by carry-less
// multiplication. Only the chooser includes this.
#pragma once

#include "coding_kernels.h"
#include "crc.h"
#include "simd.h"

namespace ish32 {

// (kPlainKernels: the same without decodeChecked, for a processor without
// carry-less multiplication)
namespace sse41 {
extern const CodingKernels kKernels, kPlainKernels;
}
namespace avx2 {
extern const CodingKernels kKernels, kPlainKernels;
}
namespace avx512 {
extern const CodingKernels kKernels;
}

namespace x86 {

// Whether the processor (and the system, which saves the registers) runs
// Sse41, Avx2 or Avx512; false for any other path.
bool pathSupported(SimdPath p);
// The kernels of Sse41, Avx2 and Avx512; null for any other path.
const CodingKernels* codingKernels(SimdPath p);
// PCLMULQDQ, with the SSE4.1 its CRC code takes too.
bool clmulSupported();
// The CRC by carry-less multiplication: on 128-bit vectors (PCLMULQDQ,
// crc_clmul.cpp), on 256 (VPCLMULQDQ, crc_vpclmul.cpp) and on 512
// (crc_avx512.cpp); the 256 and 512-bit ones take data of any length the
// 128-bit way.
extern const CrcKernels kClmulCrc, kVpclmulCrc, kAvx512Crc;
uint16_t clmulUpdate(uint16_t reg, const uint8_t* data, size_t n);
// The CRC of a vector path where the processor has carry-less
// multiplication (the widest the path's vectors and the processor allow),
// else null.
const CrcKernels* clmulCrc(SimdPath p);

}  // namespace x86
}  // namespace ish32
