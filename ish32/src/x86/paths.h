// What the x86-64 folder gives the chooser (simd.cpp): its vector paths,
// whether this processor runs them, and its CRC by carry-less
// multiplication. Only the chooser includes this.
#pragma once

#include "coding_kernels.h"
#include "crc.h"
#include "simd.h"

namespace ish32 {

namespace sse41 {
extern const CodingKernels kKernels;
}
namespace avx2 {
extern const CodingKernels kKernels;
}

namespace x86 {

// Whether the processor (and the system, which saves the registers) runs
// Sse41 or Avx2; false for any other path.
bool pathSupported(SimdPath p);
// The kernels of Sse41 and Avx2; null for any other path.
const CodingKernels* codingKernels(SimdPath p);
// PCLMULQDQ, with the SSE4.1 its CRC code takes too.
bool clmulSupported();
// The CRC by PCLMULQDQ (crc_clmul.cpp), and the same where the processor
// has it, else null.
extern const CrcKernels kClmulCrc;
const CrcKernels* clmulCrc();

}  // namespace x86
}  // namespace ish32
