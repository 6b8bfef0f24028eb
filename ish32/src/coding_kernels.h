// The record coding of each code path, behind the calls of coding.h: the
// scalar kernels (coding.cpp) and the vector ones (x86/, arm/) as one table
// each, the chooser's pick (simd.cpp).
//
// A kernel reads and writes whole vectors, so its buffers carry slack: a
// record is followed by kRecPad zero bytes, a line buffer has kLinePad bytes
// after kMaxLine that may be read or overwritten. Every path gives the same
// characters and accepts the same lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "coding.h"
#include "simd.h"

namespace ish32 {

constexpr size_t kRecPad = 48;
constexpr size_t kLinePad = 48;
constexpr size_t kRecBuf = kMaxRecord + kRecPad;
constexpr size_t kLineBuf = kMaxLine + kLinePad;

struct CodingKernels {
  // rec: the coding's record length, then zeros; writes the line's characters
  // (and garbage after them, inside the slack) and returns their number.
  unsigned (*encode[4])(const uint8_t* rec, uint8_t* out);
  // line: the coding's characters (the bytes after them are not looked at);
  // rec: gets the record (and garbage after it, inside the slack).
  bool (*decode[4])(const uint8_t* line, uint8_t* rec);
};

// The kernels of a path; nullptr when the path is not built into this
// library (the chooser, simd.cpp, knows the paths of each processor's folder).
const CodingKernels* codingKernels(SimdPath p);
// The kernels of activeSimdPath().
const CodingKernels& activeCodingKernels();

namespace scalar {
extern const CodingKernels kKernels;
unsigned encodeNonKana(const uint8_t* rec, uint8_t* out);
bool decodeNonKana(const uint8_t* line, uint8_t* rec);
}

// Fast forms for callers that keep padded buffers themselves.
inline unsigned encodeRecordPadded(Coding c, const uint8_t* rec, uint8_t* out) {
  return activeCodingKernels().encode[static_cast<int>(c)](rec, out);
}
// line: the coding's line characters and kLinePad readable bytes after them
// (not looked at); rec: kRecBuf bytes.
inline bool decodeRecordPadded(Coding c, const uint8_t* line, uint8_t* rec) {
  return activeCodingKernels().decode[static_cast<int>(c)](line, rec);
}

}  // namespace ish32
