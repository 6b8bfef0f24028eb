// What the arm64 folder gives the chooser (simd.cpp): its vector path and
// whether this processor runs it. Only the chooser includes this.
#pragma once

#include "coding_kernels.h"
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

}  // namespace arm
}  // namespace ish32
