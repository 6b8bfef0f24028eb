// How many threads a job may use: the ISH32_THREADS environment variable
// forces it (1: everything on the caller's thread), else the machine decides.
#pragma once

#include <cstdlib>

namespace ish32 {

// The forced thread count, or 0 when none is forced. Read at each job's
// start (a job asks once), so that a test may force either way.
inline unsigned forcedThreads() {
  const char* s = std::getenv("ISH32_THREADS");
  if (!s || !*s) return 0;
  char* end = nullptr;
  const unsigned long v = std::strtoul(s, &end, 10);
  if (*end || v == 0) return 0;
  return v > 64 ? 64u : static_cast<unsigned>(v);
}

}  // namespace ish32
