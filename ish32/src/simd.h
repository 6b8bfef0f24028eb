// The code paths of the record coding and the CRC: portable scalar, and the
// vector paths of the processor (in its folder, x86/ or arm/), one of them
// chosen once per process by simd.cpp.
#pragma once

#include <cstdint>
#include <string_view>

namespace ish32 {

// (the best of a processor last)
enum class SimdPath : uint8_t { Scalar, Sse41, Avx2, Neon, Avx512 };
inline constexpr SimdPath kAllSimdPaths[] = {SimdPath::Scalar, SimdPath::Sse41, SimdPath::Avx2, SimdPath::Avx512,
                                             SimdPath::Neon};

// "scalar", "sse4.1", "avx2", "avx512", "neon".
std::string_view simdPathName(SimdPath p);
// Built into this library and run by this processor.
bool simdPathSupported(SimdPath p);
// Carry-less multiplication for the CRC (PCLMULQDQ, PMULL).
bool clmulSupported();
// The path in use: the best one the processor has, or the one the variable
// ISH32_SIMD names (a name above). A path the processor lacks, or an unknown
// name, falls back to the best one: forcing never stops the library.
SimdPath activeSimdPath();

}  // namespace ish32
