// What the arm64 folder gives the chooser (simd.cpp): its vector path,
// whether this processor runs it, and its CRC by carry-less
// multiplication. Only the chooser includes this.
#pragma once

#include "coding_kernels.h"
#include "crc.h"
#include "simd.h"

namespace ish32 {

namespace neon {
extern const CodingKernels kKernels;
}

namespace arm {

// Neon: part of every arm64 processor; false for any other path.
bool pathSupported(SimdPath p);
// The kernels of Neon; null for any other path.
const CodingKernels* codingKernels(SimdPath p);
// PMULL (the crypto extension), as the system reports it.
bool clmulSupported();
// The CRC by PMULL (crc_clmul.cpp), and the same where the processor has
// it, else null.
extern const CrcKernels kClmulCrc;
const CrcKernels* clmulCrc(SimdPath p);

}  // namespace arm
}  // namespace ish32
