// The byte tests the line scanner asks of every line of a text (most lines
// are not ISH lines), as any processor runs them: a word at a time. On
// x86-64 the build takes x86/bytescan.h, the same tests on vectors, in place
// of this header (ISH32_BYTESCAN names the one for scanner.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "bytewords.h"

namespace ish32::bytescan {

using words::anyControl;
using words::anyControlAmpOrHigh;
using words::anyOf;

// Bit i: p[i] (i < 64; all 64 bytes may be read) is an LF or a CR.
inline uint64_t lineEnds64(const uint8_t* p) {
  uint64_t m = 0;
  for (unsigned i = 0; i < 64; ++i) m |= static_cast<uint64_t>(p[i] == '\n' || p[i] == '\r') << i;
  return m;
}

// Where the run of quiet lines at b[from..end) ends (see
// LineReader::skipQuietLines): without vectors not worth looking for.
inline size_t quietLinesEnd(const uint8_t*, size_t from, size_t) { return from; }

// No control byte, '&', '<' or byte beyond ASCII in p[0..len), and no '!',
// '#' or '[' in its first `reach` bytes (16 bytes past the line may be read).
inline bool plainBytes(const uint8_t* p, size_t len, size_t reach) {
  return !anyControlAmpOrHigh(p, len) && !anyOf(p, len, '<', '<', '<', '<', '<') &&
         !anyOf(p, std::min(len, reach), '!', '#', '[', '[', '[');
}

// The first i >= from, i + dist < n, where p[i] and p[i + dist], upper case
// made lower (| 20), are a and b; n if none. (A mail's watch for its fields.)
inline size_t pairAt(const uint8_t* p, size_t n, size_t from, uint8_t a, uint8_t b, size_t dist) {
  for (size_t i = from; i + dist < n; ++i)
    if ((p[i] | 0x20) == a && (p[i + dist] | 0x20) == b) return i;
  return n;
}

}  // namespace ish32::bytescan
