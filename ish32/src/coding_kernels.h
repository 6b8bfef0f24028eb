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

// A run of data records of one block, made and coded straight into their
// lines in one pass: each payload read once for its record, its CRC and the
// block's check sums. At most kRunMost records.
constexpr unsigned kRunMost = 32;
struct RowRun {
  const uint8_t* payload;  // count payloads of the coding's P bytes, one after the other
  unsigned first;          // the number of the first (1..P); the others follow
  unsigned count;
  const uint16_t* heads;   // by number: the register after FFFF and the number byte, moved over a payload
  uint8_t* out;            // count lines (characters and a line feed), kLinePad bytes of room after them
  uint16_t* pieces;        // gets each payload's register from zero
  uint16_t* file;          // null, or the file's register, moved over the run's payloads
  uint8_t* col;            // 128 bytes: the block's column sums (n of them), added to
  uint8_t* diag;           // 128 bytes: its diagonal sums, row s's byte c in diagonal (c - s + 2) mod n
};

struct CodingKernels {
  // rec: the coding's record length, then zeros; writes the line's characters
  // (and garbage after them, inside the slack) and returns their number.
  unsigned (*encode[4])(const uint8_t* rec, uint8_t* out);
  // line: the coding's characters (the bytes after them are not looked at);
  // rec: gets the record (and garbage after it, inside the slack).
  bool (*decode[4])(const uint8_t* line, uint8_t* rec);
  // The same, and the record's CRC checked (true: a line of the coding whose
  // record's CRC is right), where the path has it (else null: the record
  // is checked after, crc.h).
  bool (*decodeChecked[4])(const uint8_t* line, uint8_t* rec);
  // The data records of a run, where the path has it (else null: the
  // records are made one by one and coded by encode).
  void (*codeRows[4])(const RowRun& run);
};

// The kernels of a path; nullptr when the path is not built into this
// library (the chooser, simd.cpp, knows the paths of each processor's folder).
const CodingKernels* codingKernels(SimdPath p);
// The kernels of activeSimdPath().
const CodingKernels& activeCodingKernels();

namespace scalar {
extern const CodingKernels kKernels;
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
