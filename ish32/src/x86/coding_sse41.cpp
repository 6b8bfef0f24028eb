// The SSE4.1 path (this file is built with -msse4.1, and -mpclmul for the
// CRC of the records it decodes): the 128-bit kernels on the intrinsics
// themselves.
#include <immintrin.h>

#include "x86/paths.h"
#include "x86/record_crc.h"

namespace ish32::sse41 {
using V = __m128i;
}

#define ISH32_PATH_NS sse41
#define ISH32_PATH_RECORD_CRC 1
#include "coding_vector.h"
