// The NEON path of arm64 (part of every arm64 processor: no flags needed).
#define ISH32_PATH_NS neon
#include "coding_vector.h"
