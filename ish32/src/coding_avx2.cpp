// The AVX2 path (this file is built with -mavx2).
#define ISH32_PATH_NS avx2
#include "coding_vector.h"
