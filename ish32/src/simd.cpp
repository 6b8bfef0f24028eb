#include "simd.h"

#include <cstdlib>
#include <cstring>

#if defined(__aarch64__) && defined(__linux__)
#include <sys/auxv.h>
#endif

namespace ish32 {

std::string_view simdPathName(SimdPath p) {
  switch (p) {
    case SimdPath::Scalar: return "scalar";
    case SimdPath::Sse41: return "sse4.1";
    case SimdPath::Avx2: return "avx2";
    case SimdPath::Neon: return "neon";
  }
  return "scalar";
}

bool simdPathSupported(SimdPath p) {
  switch (p) {
    case SimdPath::Scalar: return true;
#if defined(__x86_64__)
    case SimdPath::Sse41: return __builtin_cpu_supports("sse4.1");
    case SimdPath::Avx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("sse4.1");
#endif
#if defined(__aarch64__)
    case SimdPath::Neon: return true;  // part of every arm64 processor
#endif
    default: return false;
  }
}

bool clmulSupported() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
#elif defined(__aarch64__) && defined(__linux__)
  return (getauxval(AT_HWCAP) & HWCAP_PMULL) != 0;
#else
  return false;
#endif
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

bool activeCrcClmul() {
  static const bool c = activeSimdPath() != SimdPath::Scalar && clmulSupported();
  return c;
}

}  // namespace ish32
