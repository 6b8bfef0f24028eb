// The SSE4.1 path (this file is built with -msse4.1).
#define ISH32_PATH_NS sse41
#include "coding_vector.h"
