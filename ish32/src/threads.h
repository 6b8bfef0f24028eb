// How many threads a job may use: the ISH32_THREADS environment variable
// forces it (1: everything on the caller's thread), else the machine decides.
#pragma once

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace ish32 {

// The forced thread count, or 0 when none is forced. Read as each job (or
// a large file of one) starts, so that a test may force either way.
inline unsigned forcedThreads() {
  const char* s = std::getenv("ISH32_THREADS");
  if (!s || !*s) return 0;
  char* end = nullptr;
  const unsigned long v = std::strtoul(s, &end, 10);
  if (*end || v == 0) return 0;
  return v > 64 ? 64u : static_cast<unsigned>(v);
}

// The processors this process may run on.
inline unsigned usableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace ish32
