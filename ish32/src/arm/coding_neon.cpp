// The NEON path of arm64 (part of every arm64 processor: no flags needed):
// the 128-bit kernels on the SSE operations as neon_ops.h does them.
#include "arm/neon_ops.h"
#include "arm/paths.h"

#define ISH32_PATH_NS neon
#include "coding_vector.h"
