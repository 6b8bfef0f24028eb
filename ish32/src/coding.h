// The four character codings of a record line and the mode parameters they go with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec.h"

namespace ish32 {

struct ModeParams {
  Coding coding;
  unsigned L;          // record length in bytes
  unsigned P;          // payload bytes per data record, data records per full block
  unsigned n;          // L-2: size of the check square (a prime)
  uint8_t modeCode;    // header byte 11
  uint8_t byte10;      // header byte 10
  uint8_t H;           // sum of all diagonals
  unsigned lineChars;  // characters of a record line
  Coding headerCoding; // coding of the header line
  unsigned headerLen;  // header record length
};

const ModeParams& modeParams(Coding c);
// The mode selected by header byte 11, if it is one of the four.
const ModeParams* modeFromCode(uint8_t modeCode);

// Longest record and line of any mode, for buffers.
constexpr unsigned kMaxRecord = 73;
constexpr unsigned kMaxLine = 79;

// Writes the line characters of one record of `len` bytes (the record length
// of the coding: 63 jis7, 69 jis8, 73 shift-jis, 69 non-kana) into out, which
// holds at least kMaxLine bytes. Returns the number of characters.
unsigned encodeRecord(Coding c, const uint8_t* rec, uint8_t* out);
// Decodes the first characters of a line into a record of the coding's
// length. False when the line is too short or holds a character (or value)
// the coding cannot produce. Does not check the record CRC.
bool decodeRecord(Coding c, const uint8_t* line, size_t len, uint8_t* rec);

// Record number carried by the first character of a line (-1 if none).
int recordNumberOfFirstChar(Coding c, uint8_t ch);

}  // namespace ish32
