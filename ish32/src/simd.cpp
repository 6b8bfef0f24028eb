// The chooser: which code path runs, picked once per process. Each
// processor's own code (its vector paths, its feature checks) is in its
// folder, x86/ or arm/; this is the one file outside them that names a
// processor.
#include "simd.h"

#include <cstdlib>

#include "coding_kernels.h"
#include "crc.h"

#if defined(__x86_64__)
#include "x86/paths.h"
namespace ish32 {
namespace cpu = x86;
}
#elif defined(__aarch64__)
#include "arm/paths.h"
namespace ish32 {
namespace cpu = arm;
}
#else
// A processor without a folder: the portable code alone.
namespace ish32::cpu {
inline bool pathSupported(SimdPath) { return false; }
inline const CodingKernels* codingKernels(SimdPath) { return nullptr; }
inline bool clmulSupported() { return false; }
inline const CrcKernels* clmulCrc(SimdPath) { return nullptr; }
}  // namespace ish32::cpu
#endif

namespace ish32 {

std::string_view simdPathName(SimdPath p) {
  switch (p) {
    case SimdPath::Scalar: return "scalar";
    case SimdPath::Sse41: return "sse4.1";
    case SimdPath::Avx2: return "avx2";
    case SimdPath::Avx512: return "avx512";
    case SimdPath::Neon: return "neon";
  }
  return "scalar";
}

bool simdPathSupported(SimdPath p) { return p == SimdPath::Scalar || cpu::pathSupported(p); }

bool clmulSupported() { return cpu::clmulSupported(); }

const CodingKernels* codingKernels(SimdPath p) {
  return p == SimdPath::Scalar ? &scalar::kKernels : cpu::codingKernels(p);
}

const CrcKernels* crcKernels(SimdPath p) {
  if (p == SimdPath::Scalar) return &scalar::kCrc;
  if (!cpu::codingKernels(p)) return nullptr;
  const CrcKernels* clmul = cpu::clmulCrc(p);
  return clmul ? clmul : &scalar::kCrc;
}

namespace {

SimdPath choose() {
  SimdPath best = SimdPath::Scalar;
  for (SimdPath p : kAllSimdPaths)
    if (simdPathSupported(p)) best = p;
  const char* forced = std::getenv("ISH32_SIMD");
  if (forced && *forced) {
    for (SimdPath p : kAllSimdPaths)
      if (simdPathName(p) == forced && simdPathSupported(p)) return p;
  }
  return best;
}

}  // namespace

SimdPath activeSimdPath() {
  static const SimdPath p = choose();
  return p;
}

}  // namespace ish32
