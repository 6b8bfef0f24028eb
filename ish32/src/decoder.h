// Reassembly of one volume's data stream from its records (used by the decode calls).
#pragma once

#include <cstdint>
#include <vector>

#include "codec.h"
#include "crc.h"
#include "records.h"

namespace ish32 {

// Where restored bytes go: the handler (through a large buffer) or nowhere.
class Sink {
 public:
  Sink(DecodeHandler* handler, bool trackWhole);
  void add(const uint8_t* p, size_t n);
  void flush();
  int error() const { return err_; }
  uint16_t wholeCrc16() const { return crc16_.value(); }
  uint32_t wholeCrc32() const { return crc32_.value(); }

 private:
  DecodeHandler* h_;
  bool trackWhole_;
  std::vector<uint8_t> buf_;
  size_t len_ = 0;
  int err_ = 0;
  Crc16 crc16_;
  Crc32 crc32_;
};

// The records of one data stream (one file, or one volume of a set), in the
// order they come, placed into blocks, rebuilt and written to the sink.
class VolumeBody {
 public:
  VolumeBody(const ModeParams& m, uint64_t bytes, Sink& sink);
  // Takes the next good record; true once the stream is complete or failed.
  // payloadCrc: the register of its payload from zero, or -1 if not known.
  bool feed(unsigned number, const uint8_t* rec, int payloadCrc = -1);
  // The input ended (or another file began): close what can be closed.
  void finishInput();
  bool done() const { return done_; }
  FileResult result() const;
  uint16_t storedCrc() const { return static_cast<uint16_t>(stored_[0] << 8 | stored_[1]); }

 private:
  void openBlock();
  bool closeBlock(bool atEnd);  // false: no more blocks expected (or failed)
  void place(unsigned number, const uint8_t* rec, int payloadCrc);
  unsigned order(unsigned number) const { return number == m_.L ? m_.n + 1 : number; }

  const ModeParams& m_;
  uint64_t bytes_, records_, blocks_;
  uint64_t block_ = 0;
  BlockAssembler asm_;
  unsigned hi_ = 0;
  bool sawCheck_ = false;
  Sink& sink_;
  uint64_t streamPos_ = 0;
  Crc16 crc_;
  const Crc16Shift& shift_;
  uint8_t stored_[2] = {};
  bool done_ = false;
  Outcome outcome_ = Outcome::Ok;
  unsigned repaired_ = 0;
  int errno_ = 0;
};

}  // namespace ish32
