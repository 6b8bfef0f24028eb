#include "simd.h"

#include <cstdlib>
#include <cstring>

#if defined(__aarch64__) && defined(__linux__)
#include <sys/auxv.h>
#endif
#if defined(__x86_64__) && defined(__GLIBC__)
// the header is C: clang's C++ has no _Bool (g++ takes it as bool)
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#endif

namespace ish32 {

namespace {

#if defined(__x86_64__)
// The C library's loader has read the processor already: asking it costs
// nothing, where the compiler's own check runs cpuid a dozen times at load
// (each one a trip to the hypervisor in a virtual machine). Both say
// whether the system saves the registers too, not only the processor.
#if defined(__GLIBC__)
#define ISH32_CPU_HAS(glibcName, gccName) CPU_FEATURE_ACTIVE(glibcName)
#else
#define ISH32_CPU_HAS(glibcName, gccName) __builtin_cpu_supports(gccName)
#endif
bool hasSse41() { return ISH32_CPU_HAS(SSE4_1, "sse4.1"); }
bool hasAvx2() { return ISH32_CPU_HAS(AVX2, "avx2"); }
bool hasPclmul() { return ISH32_CPU_HAS(PCLMULQDQ, "pclmul"); }
#undef ISH32_CPU_HAS
#endif

}  // namespace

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
    case SimdPath::Sse41: return hasSse41();
    case SimdPath::Avx2: return hasAvx2() && hasSse41();
#endif
#if defined(__aarch64__)
    case SimdPath::Neon: return true;  // part of every arm64 processor
#endif
    default: return false;
  }
}

bool clmulSupported() {
#if defined(__x86_64__)
  return hasPclmul() && hasSse41();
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
