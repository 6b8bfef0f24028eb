// The features of an arm64 processor, and which of its paths they allow.
#include "arm/paths.h"

#if defined(__linux__)
#include <sys/auxv.h>
#endif

namespace ish32::arm {

bool pathSupported(SimdPath p) { return p == SimdPath::Neon; }

const CodingKernels* codingKernels(SimdPath p) { return p == SimdPath::Neon ? &neon::kKernels : nullptr; }

bool clmulSupported() {
#if defined(__linux__)
  return (getauxval(AT_HWCAP) & HWCAP_PMULL) != 0;
#else
  return false;
#endif
}

const CrcKernels* clmulCrc(SimdPath p) { return p == SimdPath::Neon && clmulSupported() ? &kClmulCrc : nullptr; }

}  // namespace ish32::arm
