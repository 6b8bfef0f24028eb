// The features of an x86-64 processor, and which of its paths they allow.
#include "x86/paths.h"

#if defined(__GLIBC__)
// the header is C: clang's C++ has no _Bool (g++ takes it as bool)
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#endif

namespace ish32::x86 {
namespace {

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
bool hasVpclmul() { return ISH32_CPU_HAS(VPCLMULQDQ, "vpclmulqdq"); }
// the byte permutes and bit windows of VBMI, the funnel shifts of VBMI2, on
// the 512-bit registers with byte and word lanes (BW) and their masks, and
// their carry-less multiplication (VPCLMULQDQ) for the CRC of the records
// the path makes itself
bool hasAvx512() {
  return ISH32_CPU_HAS(AVX512F, "avx512f") && ISH32_CPU_HAS(AVX512BW, "avx512bw") &&
         ISH32_CPU_HAS(AVX512VL, "avx512vl") && ISH32_CPU_HAS(AVX512_VBMI, "avx512vbmi") &&
         ISH32_CPU_HAS(AVX512_VBMI2, "avx512vbmi2") && ISH32_CPU_HAS(VPCLMULQDQ, "vpclmulqdq") &&
         hasPclmul();
}
#undef ISH32_CPU_HAS

}  // namespace

bool pathSupported(SimdPath p) {
  switch (p) {
    case SimdPath::Sse41: return hasSse41();
    case SimdPath::Avx2: return hasAvx2() && hasSse41();
    case SimdPath::Avx512: return hasAvx512() && hasAvx2() && hasSse41();
    default: return false;
  }
}

const CodingKernels* codingKernels(SimdPath p) {
  switch (p) {
    case SimdPath::Sse41: return hasPclmul() ? &sse41::kKernels : &sse41::kPlainKernels;
    case SimdPath::Avx2: return hasPclmul() ? &avx2::kKernels : &avx2::kPlainKernels;
    case SimdPath::Avx512: return &avx512::kKernels;
    default: return nullptr;
  }
}

bool clmulSupported() { return hasPclmul() && hasSse41(); }

const CrcKernels* clmulCrc(SimdPath p) {
  if (!clmulSupported() || !pathSupported(p)) return nullptr;
  const bool wide = hasVpclmul();
  switch (p) {
    case SimdPath::Avx2: return wide ? &kVpclmulCrc : &kClmulCrc;
    case SimdPath::Avx512: return &kAvx512Crc;  // (the path takes VPCLMULQDQ)
    default: return &kClmulCrc;
  }
}

}  // namespace ish32::x86
