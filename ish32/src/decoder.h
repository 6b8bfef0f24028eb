// Reassembly of one volume's data stream from its records (used by the decode calls).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "backgroundwriter.h"
#include "blocks.h"
#include "codec.h"
#include "crc.h"
#include "iobuf.h"
#include "records.h"
#include "titleorder.h"

namespace ish32 {

// Where restored bytes go: the handler (through a buffer of up to 1 MiB)
// or nowhere.
class Sink {
 public:
  // bytes: the most that will be added (a small file takes a small buffer,
  // which the heap hands out again and again without a page fault)
  Sink(DecodeHandler* handler, bool trackWhole, uint64_t bytes);
  void add(const uint8_t* p, size_t n);
  // Everything added is written (or failed) when it returns.
  void flush();
  int error() const { return err_; }
  uint16_t wholeCrc16() const { return crc16_.value(); }
  uint32_t wholeCrc32() const { return crc32_.value(); }

 private:
  DecodeHandler* h_;
  bool trackWhole_;
  static constexpr size_t kSize = 1 << 20;  // the most; uninitialised: only what is written is touched
  void handOver();
  void next();
  size_t size_;  // of each buffer, besides the page before it
  bool alone_;   // a full buffer is written on this thread (one thread forced)
  PageBuffer buf_, spare_;
  size_t at_ = 0, len_ = 0;  // the bytes are buf_[at_ .. at_ + len_)
  uint64_t written_ = 0;
  int err_ = 0;
  Crc16 crc16_;
  Crc32 crc32_;
  std::optional<BackgroundWriter> bg_;  // last: it stops before the buffers go
};

// The records of one data stream (one file, or one volume of a set), placed
// into blocks, checked, rebuilt and written to the sink in order.
//
// A record's number says where in its block it goes, not which block: that is
// the block whose place for the number lies nearest to where the text has got
// to. So a swapped, late or repeated line lands where it belongs, and two
// blocks stay open at a time for the lines that stray across a block's end.
// A line of another block that lands in a place taken by a different record
// is kept beside it, and offered to the block beside as well; the block's V
// and D records choose between them (blocks.h). The title lines check the
// order of the blocks (titleorder.h).
class VolumeBody {
 public:
  VolumeBody(const ModeParams& m, uint64_t bytes, Sink& sink);
  // Takes the next good record; true once the stream is complete or failed.
  // payloadCrc: the register of its payload from zero, or -1 if not known.
  bool feed(unsigned number, const uint8_t* rec, int payloadCrc = -1) {
    if (done_) return true;
    // The record the text's order has next, for an open block: where the
    // search puts it too (at distance 0, so first).
    const uint64_t in = static_cast<uint64_t>(reached_ + 1) - wantBase_;  // the place in the block
    const bool next = number <= wantRows_ ? in == number - 1
                      : number == m_.n    ? in == wantRows_
                                          : number == m_.L && in == wantRows_ + 1;
    if (next && wantRows_ && wantBlock_ - first_ <= 1) {
      BlockAssembler& a = open(wantBlock_);
      if (!a.has(number)) {
        a.put(number, rec, payloadCrc);
        ++reached_;
        placedAt(reached_);
        if (!done_ && readyToClose()) closeReady();
        return done_;
      }
    }
    return search(number, rec, payloadCrc);
  }
  // A title line of the text.
  void title(uint64_t number, uint64_t count, std::string_view name) { titles_.title(number, count, name, last_); }
  // After a copy of this stream's header among its records: whether the
  // record after it begins the text once more (the first block is written,
  // and this is one of its first records), rather than going on with it.
  bool beginsAgain(unsigned number, const uint8_t* rec) const;
  // The input ended (or another file began): close what can be closed.
  void finishInput();
  bool done() const { return done_; }
  FileResult result() const;
  uint16_t storedCrc() const { return static_cast<uint16_t>(stored_[0] << 8 | stored_[1]); }

 private:
  unsigned rowsIn(uint64_t block) const;
  // Place of record `number` of `block` in the text's order of records, or -1
  // when that block has no such record.
  int64_t placeOf(uint64_t block, unsigned number) const;
  BlockAssembler& open(uint64_t block) { return win_[(front_ + (block - first_)) & 1]; }
  // Writes out the first open block; false when the stream ended or failed.
  bool closeFirst(bool atEnd);
  // The first open block can be written out: its rows agree with its V and
  // D records, or the text has gone on well past its end, so no stray line
  // of it is still to come.
  bool readyToClose() { return reached_ > closeAt_ || open(first_).settled(); }
  void closeReady() {
    while (!done_ && readyToClose())
      if (!closeFirst(false)) break;
  }
  bool search(unsigned number, const uint8_t* rec, int payloadCrc);
  void setWant();
  // The record just taken was placed at `place` (-1: nowhere).
  void placedAt(int64_t place) {
    last_ = place;
    if (titles_.placed(place)) {
      outcome_ = Outcome::Damaged;
      done_ = true;
    }
  }

  const ModeParams& m_;
  uint64_t bytes_, records_, blocks_;
  uint64_t first_ = 0;  // the first open block; first_ + 1 is open too
  int64_t closeAt_ = 0;  // the place past which it is closed however complete
  BlockAssembler win_[2];
  unsigned front_ = 0;  // win_[front_] holds block first_
  int64_t reached_ = -1;  // the furthest place the text is known to have got to
  int64_t last_ = -1;  // where the last record was placed
  // the block of the place after it, its first place and its data rows
  uint64_t wantBlock_ = 0, wantBase_ = 0;
  unsigned wantRows_ = 0;
  uint64_t per_;  // places of a full block
  TitleOrder titles_;
  // the payloads of the first block's first rows, once it is written
  static constexpr unsigned kHeadRows = 3;
  std::array<std::array<uint8_t, kMaxRecord>, kHeadRows> head_{};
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
