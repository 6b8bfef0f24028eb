// Header record, data records, and the V and D check records of a block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec.h"
#include "coding.h"
#include "coding_kernels.h"
#include "crc.h"

namespace ish32 {

// Everything the header record carries.
struct Header {
  const ModeParams* mode = nullptr;
  // Length of the header record as it was coded: 63 in jis7, 69 in jis8.
  // Writers code the header in the mode's header coding; some used the
  // other one, and the data's mode is still the one byte 11 names.
  unsigned recordLen = 0;
  unsigned volume = 0;
  uint32_t size = 0;
  PackedName name{};
  uint8_t os = os::MsDos;
  uint8_t flags = 0;
  uint32_t dosTime = 0;
  int32_t zoneWest = 0;
  // multi-volume fields
  uint16_t wholeCrc16 = 0;
  uint32_t wholeCrc32 = 0;
  uint32_t volumeBytes = 0;
  uint16_t volumeCrc16 = 0;
};

constexpr uint8_t kFlagTime = 0x01;
constexpr uint8_t kFlagZone = 0x02;

// Builds the header record (63 or 69 bytes, with its CRC) into rec; returns its length.
unsigned buildHeader(const Header& h, uint8_t* rec);
// Reads a decoded header record of len bytes (63 or 69, either coding for
// any mode): number byte 0, CRC right, a known mode whose record length
// matches bytes 6-7.
bool parseHeader(const uint8_t* rec, unsigned len, Header& h);
// Two header records that say the same, whatever coding each came in.
bool sameHeader(const uint8_t* a, unsigned alen, const uint8_t* b, unsigned blen);

// Record CRC check: the register over the whole record leaves 1D0F.
bool recordCrcOk(const uint8_t* rec, unsigned len);
// The same check for a record of the mode, reading the payload once; gives
// the register of the payload alone from zero, for the file CRC.
bool recordCrcOk(const uint8_t* rec, const ModeParams& m, uint16_t& payloadCrc);
// The same check for the records of one mode, with what it needs looked up
// once. The record (kRecBuf bytes) is read a vector at a time from its start,
// as a decode kernel stores it, so that the reads take what the stores left.
class RecordCheck {
 public:
  RecordCheck() = default;
  explicit RecordCheck(const ModeParams& m);
  bool operator()(const uint8_t* rec, uint16_t& payloadCrc) const {
    // of a right record, the stored CRC tells the payload's register
    payloadCrc = payloadOf(rec);
    return record_(rec) == residue_;
  }
  // The register of a right record's payload, by its stored CRC.
  uint16_t payloadOf(const uint8_t* rec) const {
    return static_cast<uint16_t>((rec[len_ - 2] << 8 | rec[len_ - 1]) ^ heads_[rec[0]] ^ 0xFFFF);
  }

 private:
  uint16_t (*record_)(const uint8_t*) = nullptr;
  const uint16_t* heads_ = nullptr;  // the register after FFFF and the number byte, moved over the payload
  unsigned len_ = 0;
  uint16_t residue_ = 0;  // the register from zero over a right record
};
// A record line of one mode (its characters, kLinePad readable bytes after
// them) decoded and checked: the number byte, the CRC, a number that can be
// a record's. The same function wherever a line is decoded where it stands.
class LineDecoder {
 public:
  LineDecoder() = default;
  explicit LineDecoder(const ModeParams& m)
      : mode_(&m), decode_(activeCodingKernels().decode[static_cast<int>(m.coding)]),
        checked_(activeCodingKernels().decodeChecked[static_cast<int>(m.coding)]), check_(m) {}
  const ModeParams* mode() const { return mode_; }
  // rec: kRecBuf bytes; payloadCrc: the register of the payload from zero.
  bool operator()(const uint8_t* line, uint8_t* rec, uint16_t& payloadCrc) const {
    if (!checked_) return decode_(line, rec) && check(rec, payloadCrc);
    // the path checks the CRC as it decodes
    if (!checked_(line, rec)) return false;
    payloadCrc = check_.payloadOf(rec);
    return numberOk(rec[0]);
  }
  // The checks alone, for a record decoded another way.
  bool check(const uint8_t* rec, uint16_t& payloadCrc) const { return check_(rec, payloadCrc) && numberOk(rec[0]); }

 private:
  // a number a record of the mode can have
  bool numberOk(unsigned num) const { return num != 0 && num <= mode_->L && num != mode_->L - 1; }

  const ModeParams* mode_ = nullptr;
  bool (*decode_)(const uint8_t* line, uint8_t* rec) = nullptr;
  bool (*checked_)(const uint8_t* line, uint8_t* rec) = nullptr;
  RecordCheck check_;
};

// Moves a register over a payload's length of zeros (see Crc16Shift).
const Crc16Shift& payloadShift(const ModeParams& m);
void setRecordCrc(uint8_t* rec, unsigned len);

// Number of data records for a stream of `bytes` file bytes (plus their CRC),
// and the records in block b of them.
inline uint64_t dataRecordCount(uint64_t bytes, unsigned P) { return (bytes + 2 + P - 1) / P; }
inline uint64_t blockCount(uint64_t records, unsigned P) { return (records + P - 1) / P; }

// Sums of one block as its rows are added (number byte and payload, n bytes
// each); gives the V and D records. Rows are added 16 bytes at a time: the
// column sums in place, the diagonal sums at an offset that moves by one byte
// per row, into one of four accumulators in turn, so that a row never reads
// back what the row before stored at another offset (which would wait for
// the store).
class CheckSums {
 public:
  explicit CheckSums(const ModeParams& m);
  void reset();
  // Adds row s (1..n) of n bytes; 80 bytes may be read from row.
  void addRow(unsigned s, const uint8_t* row) {
    const unsigned n = m_.n;
    // Diagonal k = (c - s + 2) mod n holds row_s[c]; stored at c + off, folded later.
    const unsigned off = s == 1 ? 1 : s == 2 ? 0 : n + 2 - s;
    uint8_t* d = diag_[s & 3].data() + off;
    if (vectors_ == 4) addRowOf<4>(col_.data(), d, row, last_.data());
    else addRowOf<5>(col_.data(), d, row, last_.data());
  }
  // Adds the zero rows [s, 0...] for data rows count+1 .. P of a short block.
  void addVirtualRows(unsigned count);
  // Adds sums of rows made elsewhere (a RowRun): n column sums, and n
  // diagonal sums, row s's byte c in diagonal (c - s + 2) mod n.
  void addSums(const uint8_t* col, const uint8_t* diag);
  // Fills the V record (L bytes with CRC) and adds it as row n.
  void finishV(uint8_t* vrec);
  // Fills the D record (L bytes with CRC); call after finishV.
  void finishD(uint8_t* drec) const;
  // Whether rows 1..dataRows and V (added as row n) agree with V and with
  // the D record drec (its first n bytes): every column and every diagonal
  // sums to zero. The zero rows of a short block are counted here.
  bool agrees(const uint8_t* drec, unsigned dataRows) const;

 private:
  // The diagonal sums folded into sum[0..n-1] (diagonal n at 0).
  void fold(uint8_t* sum) const;
  static constexpr unsigned kVec = 16;
  // A row of NV vectors: the count fixed, so that the loads of the row go
  // first and the sums follow without a loop.
  template <unsigned NV>
  static void addRowOf(uint8_t* __restrict col, uint8_t* __restrict d, const uint8_t* row, const uint8_t* last) {
    typedef uint8_t V16 __attribute__((vector_size(16)));
    auto load = [](const uint8_t* p) {
      V16 v;
      std::memcpy(&v, p, sizeof v);
      return v;
    };
    auto store = [](uint8_t* p, V16 v) { std::memcpy(p, &v, sizeof v); };
    V16 x[NV];
    for (unsigned v = 0; v < NV; ++v) x[v] = load(row + 16 * v);
    x[NV - 1] &= load(last);
    for (unsigned v = 0; v < NV; ++v) store(col + 16 * v, load(col + 16 * v) + x[v]);
    for (unsigned v = 0; v < NV; ++v) store(d + 16 * v, load(d + 16 * v) + x[v]);
  }
  const ModeParams& m_;
  unsigned vectors_;                          // n bytes in whole vectors
  alignas(16) std::array<uint8_t, kVec> last_{};  // 0xFF for the bytes of the last vector that are the row's
  alignas(16) std::array<uint8_t, 80> col_{};  // column sums (mod 256)
  // diagonal sums (mod 256), unfolded: diagonal k at k and k + n
  alignas(16) std::array<std::array<uint8_t, 160>, 4> diag_{};
};

}  // namespace ish32
