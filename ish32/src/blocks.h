// One block of records while decoding: the records the text held for each of
// its places, the check of its rows against its V and D records, and the
// rebuilding of what is lost.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "coding.h"
#include "records.h"

namespace ish32 {

// A record with a good CRC says which place of a block it fills, not which
// block: a stray copy or a line moved from another block looks as good as
// the block's own. So a place keeps every different record that came for
// it, and the block is written only as rows that agree with its V and D
// records, where these are there:
//
//   - no row unknown: the columns must sum to zero (V) and the diagonals too
//     (D); a single wrong row (V one of them) shows in both, is found by the
//     shift between them and is made again from V;
//   - one row unknown: made from V, then D must agree;
//   - two rows unknown: made from V and D; nothing is left to check them
//     but the file CRC;
// and of the other records a place holds, each choice is tried (a bounded
// number of them) until one agrees. A block whose choices cannot be told
// apart, or of which none agrees, is not written.
class BlockAssembler {
 public:
  explicit BlockAssembler(const ModeParams& m);
  // Starts a block that holds `dataRows` data records (1..P).
  void start(unsigned dataRows);
  unsigned dataRows() const { return rows_; }

  // How a record came to its place: where the text had got to (or a line or
  // two off), at its nearest place but away from there, or pushed there
  // because its nearest place was taken by another record; then it may be
  // no record of this block at all, and the block may do without it.
  enum class From : uint8_t { Order, Away, Pushed };
  enum class Put : uint8_t {
    First,    // the first record for its place
    Another,  // a different record for a place that has one
    Same,     // the same as one there: nothing new
    NoRoom,   // a different record, but the place keeps no more
  };
  // Stores a record (its CRC checked; kRecBuf bytes readable) for the place of
  // its number: 1..P data, n V, L D. payloadCrc: the register of its payload
  // from zero, or -1.
  Put put(unsigned number, const uint8_t* rec, int payloadCrc, From from = From::Order) {
    const unsigned sl = slot(number);
    if (held_[sl] || agreed_) return putMore(sl, rec, payloadCrc, from);
    // the first for its place: every line of a clean text
    if (number == m_.L) {
      std::memcpy(drec_.data(), rec, m_.n);
    } else {
      nums_[number] = rec[0];
      std::memcpy(&pay_[(number - 1) * m_.P], rec + 1, m_.P);
      sums_.addRow(number, rec);
    }
    held_[sl] = 1;
    placed_[sl] = from != From::Pushed;
    from0_[sl] = from;
    piece_[sl] = payloadCrc;
    ++filled_;
    return Put::First;
  }
  // A record was put for the place of this number.
  bool has(unsigned number) const { return held_[slot(number)] != 0; }
  // ... and not only pushed ones.
  bool placed(unsigned number) const { return placed_[slot(number)]; }
  // Every place holds a record, V and D included.
  bool complete() const { return filled_ == rows_ + 2; }
  // Complete, and rows that agree with V and D found (kept for finish()).
  bool settled() { return complete() && (checkedAt_ == taken() ? agreed_ : settle()); }

  // The last word on the block: true when rows were found that agree with
  // V and D, or, where nothing is left to check them, the one way the
  // records allow. Then the payload of the data rows is at payloads()
  // (dataRows * P bytes, one row after the other) and `repaired` tells how
  // many data rows were made anew or are other than the first record placed
  // for them.
  bool finish(unsigned& repaired);
  const uint8_t* payloads() const { return pay_.data(); }
  // The payload register of data row `row` (0-based) as it came, or -1
  // (not given, or the row was made anew).
  int payloadCrc(unsigned row) const { return piece_[row + 1]; }
  // Data rows made anew, corrected or taken from another record than the
  // first placed, by the last finish() or settled() that found rows.
  unsigned repaired() const { return repaired_; }

  // Records kept for a place, at most, and in a block besides the first of each place.
  static constexpr unsigned kPerPlace = 4;
  static constexpr unsigned kOthers = 8;
  // Choices tried, at most.
  static constexpr unsigned kTries = 64;

 private:
  enum class Verdict : uint8_t { Invalid, Failed, Unchecked, Agrees };
  struct Other {
    uint8_t slot;
    From from;
    int32_t piece;
    std::array<uint8_t, kMaxRecord> rec;
  };
  struct Square;

  unsigned slot(unsigned number) const { return number == m_.L ? m_.n + 1 : number; }
  bool same(unsigned sl, const uint8_t* rec) const;
  Put putMore(unsigned sl, const uint8_t* rec, int payloadCrc, From from);
  bool settle();
  bool fastCheck() const;
  // Tries the choices; keeps the rows of the one taken. `last`: the block is
  // written now, so rows nothing can check are taken when they are the only way.
  bool solve(bool last);
  Verdict evaluate(const unsigned* choice, Square& sq, unsigned* source) const;
  void keep(const Square& sq, const unsigned* source);
  // Which record of place s holds row: 0 the first, 1 + the index of another, or none (made anew).
  unsigned sourceOf(unsigned s, const uint8_t* row) const;

  const ModeParams& m_;
  unsigned rows_ = 0;
  unsigned filled_ = 0;  // places with a record
  unsigned others_ = 0;
  // the records taken when the last check was made, so that none is made twice on the same
  unsigned taken() const { return filled_ + others_; }
  unsigned checkedAt_ = ~0u;
  bool agreed_ = false;  // the check at checkedAt_ found rows (and kept them)
  unsigned repaired_ = 0;
  // The first record of each place: n rows (data rows, then V as row n),
  // their payloads one after the other, so that a block's data is written in
  // one piece, and their number bytes; D apart.
  std::vector<uint8_t> pay_;
  std::array<uint8_t, 75> nums_{};
  std::array<uint8_t, 74> drec_{};
  // by place: 1..P data, n V, n+1 D
  std::array<uint8_t, 75> held_{};   // records kept
  std::array<bool, 75> placed_{};    // one of them placed there, not pushed
  std::array<From, 75> from0_{};     // how the first one came
  std::array<int32_t, 75> piece_{};  // payload register or -1
  std::array<Other, kOthers> other_{};
  CheckSums sums_;  // of the first records of the data rows and V
};

}  // namespace ish32
