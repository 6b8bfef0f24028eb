// The SSE4.1 path (this file is built with -msse4.1): the 128-bit kernels on
// the intrinsics themselves.
#include <immintrin.h>

#include "x86/paths.h"

namespace ish32::sse41 {
using V = __m128i;
}

#define ISH32_PATH_NS sse41
#include "coding_vector.h"
