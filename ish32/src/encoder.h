// The pieces of the ISH text writer that the encode on the calling thread
// (encoder.cpp) and the one on several threads (spreadencode.cpp) share: the
// setup of a text, its lines with their title lines, the data records with
// their V and D records, the head and the end of the data stream. Encoder
// itself is declared in codec.h.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "codec.h"
#include "coding.h"
#include "coding_kernels.h"
#include "crc.h"
#include "records.h"
#include "volumes.h"

namespace ish32 {

// Bytes of a payload copied into its record: whole vectors, at least the
// longest payload.
constexpr size_t kPayloadCopy = 80;
static_assert(kPayloadCopy >= kMaxRecord - 3 && 1 + kPayloadCopy <= kRecBuf);
// Zeros written after a record: past the copy even after the shortest record (jis7's 63 bytes).
constexpr size_t kZeroAfter = 32;
static_assert(63 + kZeroAfter > 1 + kPayloadCopy && kMaxRecord + kZeroAfter <= kRecBuf);

// The file's bytes from a reader: want of them, fewer only at an error.
// Returns their number or -errno; a file shorter than it said is EIO.
long readFull(const Reader& in, uint8_t* dst, size_t want);

// What the lines of a text are made with; the threads that code pieces of
// one data stream share it as it is.
struct StreamSetup {
  // kernels: the path's (another one's for a test)
  StreamSetup(const ModeParams& mode, unsigned interval, std::string head, std::string tail, uint64_t size,
              const CodingKernels& k = activeCodingKernels())
      : m(mode), T(interval), kernels(k), titleHead(std::move(head)), titleTail(std::move(tail)),
        payloadCrcOf(activeCrc16Of(mode.P)), shiftP(payloadShift(mode)),
        records(dataRecordCount(size, mode.P)) {
    for (unsigned s = 0; s <= m.P; ++s) {
      const uint8_t b = static_cast<uint8_t>(s);
      recordHead[s] = crc16Update(0xFFFF, &b, 1);
      recordHeadOverPayload[s] = shiftP(recordHead[s]);
    }
  }
  const ModeParams& m;
  const unsigned T;
  const CodingKernels& kernels;
  const std::string titleHead, titleTail;  // of a title line, around its number
  uint16_t recordHead[kMaxRecord + 1];     // register after FFFF and the number byte s
  uint16_t recordHeadOverPayload[kMaxRecord + 1];  // the same moved over a payload's length of zeros
  uint16_t (*const payloadCrcOf)(const uint8_t*);
  const Crc16Shift& shiftP;
  const uint64_t records;  // data records of the file
};

// The lines of a text into an output (OutBuffer or Piece), with a title line
// wherever the counter comes to a multiple of the interval.
template <class Out>
class Lines {
 public:
  Lines(const StreamSetup& s, Out& out, unsigned& counter) : s_(s), out_(out), counter_(counter) {
    setCounter(counter);
  }
  void setCounter(unsigned c) {
    counter_ = c;
    if (s_.T > 0) untilTitle_ = s_.T - counter_ % s_.T;
  }
  // rec: a record buffer of kRecBuf bytes, zero after the record
  void put(const uint8_t* rec, Coding c) {
    uint8_t* p = out_.reserve(kLineBuf + 1);
    const unsigned k = s_.kernels.encode[static_cast<int>(c)](rec, p);
    p[k] = '\n';
    out_.commit(k + 1);
    if (s_.T > 0) {
      ++counter_;
      // counted down, so that no line pays for a division
      if (--untilTitle_ == 0) {
        titleLine();
        setCounter(counter_ + 1);
      }
    }
  }
  // Record lines before the next title line (a run of lines goes no further).
  unsigned beforeTitle() const { return s_.T > 0 ? untilTitle_ : ~0u; }
  // Room for `lines` record lines in a row, and their end (see beforeTitle).
  uint8_t* room(unsigned lines) { return out_.reserve(lines * (s_.m.lineChars + 1) + kLineBuf); }
  void putMany(unsigned lines) {
    out_.commit(lines * (s_.m.lineChars + 1));
    if (s_.T > 0) {
      counter_ += lines;
      untilTitle_ -= lines;
      if (untilTitle_ == 0) {
        titleLine();
        setCounter(counter_ + 1);
      }
    }
  }
  // The title line after the last line, unless that was one.
  void close() {
    if (s_.T > 0 && (counter_ - 1) % s_.T != 0) {
      titleLine();
      ++counter_;
    }
  }

 private:
  void titleLine() {
    out_.append(s_.titleHead);
    const auto r = std::to_chars(num_, num_ + sizeof num_, counter_);
    out_.append(std::string_view(num_, static_cast<size_t>(r.ptr - num_)));
    out_.append(s_.titleTail);
  }
  const StreamSetup& s_;
  Out& out_;
  unsigned& counter_;
  unsigned untilTitle_ = 0;
  char num_[24];
};

// The data records and the V and D records of each block, from records of P
// stream bytes in a row.
template <class Out>
class DataCoder {
 public:
  // first: the number of the first record in the stream
  DataCoder(const StreamSetup& s, Lines<Out>& lines, uint64_t first) : s_(s), lines_(lines), sums_(s.m), rec_(first) {}
  // Codes `whole` records at buf; kPayloadCopy bytes may be read from the
  // start of each. Adds the register of each payload to crc where given.
  void code(const uint8_t* buf, size_t whole, Crc16* crc) {
    if (const auto rows = s_.kernels.codeRows[static_cast<int>(s_.m.coding)]) return codeRuns(rows, buf, whole, crc);
    const ModeParams& m = s_.m;
    for (size_t i0 = 0; i0 < whole; i0 += kBatch) {
      const size_t nb = std::min<size_t>(kBatch, whole - i0);
      // A batch of records is made first and coded after: a record read
      // right after its pieces were stored would wait for the stores.
      // the number of the batch's first record, and of its block: one division a batch
      const unsigned s0 = static_cast<unsigned>(rec_ % m.P) + 1;
      uint64_t block = rec_ / m.P;
      for (size_t k = 0, s = s0; k < nb; ++k, s = s == m.P ? 1 : s + 1) {
        const uint8_t* payload = buf + (i0 + k) * m.P;
        uint8_t* rec = batch_[k];
        rec[0] = static_cast<uint8_t>(s);
        // the payload as whole vectors: the bytes past it (the next record's,
        // or the room after the chunk) are overwritten by the CRC and zeros
        std::memcpy(rec + 1, payload, kPayloadCopy);
        std::memset(rec + m.L, 0, kZeroAfter);
        // one CRC pass over the payload serves the record and the file
        const uint16_t piece = s_.payloadCrcOf(payload);
        const uint16_t rc = static_cast<uint16_t>(s_.shiftP(s_.recordHead[s]) ^ piece ^ 0xFFFF);
        rec[m.L - 2] = static_cast<uint8_t>(rc >> 8);
        rec[m.L - 1] = static_cast<uint8_t>(rc);
        if (crc) crc->append(piece, s_.shiftP);
      }
      unsigned inBlock = static_cast<unsigned>(std::min<uint64_t>(m.P, s_.records - block * m.P));
      for (size_t k = 0, s = s0; k < nb; ++k, ++rec_, s = s == m.P ? 1 : s + 1) {
        if (s == 1) inBlock = static_cast<unsigned>(std::min<uint64_t>(m.P, s_.records - block * m.P));
        sums_.addRow(static_cast<unsigned>(s), batch_[k]);
        lines_.put(batch_[k], m.coding);
        if (s == inBlock) {
          if (inBlock < m.P) sums_.addVirtualRows(inBlock);
          sums_.finishV(vrec_);
          lines_.put(vrec_, m.coding);
          sums_.finishD(drec_);
          lines_.put(drec_, m.coding);
          sums_.reset();
          ++block;
        }
      }
    }
  }

 private:
  // The same by the path's runs: as many records a run as the block, the
  // title lines and the pieces' room allow.
  void codeRuns(void (*rows)(const RowRun&), const uint8_t* buf, size_t whole, Crc16* crc) {
    const ModeParams& m = s_.m;
    size_t i = 0;
    while (i < whole) {
      const unsigned s = static_cast<unsigned>(rec_ % m.P) + 1;
      const uint64_t block = rec_ / m.P;
      const unsigned inBlock = static_cast<unsigned>(std::min<uint64_t>(m.P, s_.records - block * m.P));
      const unsigned count = static_cast<unsigned>(std::min<uint64_t>(
          {whole - i, uint64_t{inBlock} + 1 - s, uint64_t{lines_.beforeTitle()}, uint64_t{kRunMost}}));
      uint16_t file = crc ? crc->reg() : 0;
      const RowRun run{buf + i * m.P, s,      count, s_.recordHeadOverPayload, lines_.room(count), pieces_,
                       crc ? &file : nullptr, col_,  diag_};
      rows(run);
      lines_.putMany(count);
      if (crc) *crc = Crc16(file);
      i += count;
      rec_ += count;
      if (s + count - 1 == inBlock) {
        sums_.addSums(col_, diag_);
        std::memset(col_, 0, sizeof col_);
        std::memset(diag_, 0, sizeof diag_);
        if (inBlock < m.P) sums_.addVirtualRows(inBlock);
        sums_.finishV(vrec_);
        lines_.put(vrec_, m.coding);
        sums_.finishD(drec_);
        lines_.put(drec_, m.coding);
        sums_.reset();
      }
    }
  }

  static constexpr size_t kBatch = 32;
  const StreamSetup& s_;
  Lines<Out>& lines_;
  CheckSums sums_;
  uint64_t rec_;
  alignas(64) uint8_t batch_[kBatch][kRecBuf] = {};  // zero after each record, as the coding wants
  uint8_t vrec_[kRecBuf] = {}, drec_[kRecBuf] = {};
  // a run's: the block's sums so far, the payloads' registers
  alignas(64) uint8_t col_[128] = {}, diag_[128] = {};
  uint16_t pieces_[kRunMost] = {};
};

// Appends the file's CRC-16 and the zeros of the last record to the stream
// bytes at buf (have of them): as many as fit below `limit`. done counts the
// CRC bytes given so far.
size_t closeStream(uint8_t* buf, size_t have, size_t limit, const uint8_t crcBytes[2], unsigned& done, unsigned P);

// The opening title line (and a volume's second one) and the three header
// lines. The classic counts a volume's second title line, not the first.
template <class Out>
void putHead(Out& out, Lines<Out>& lines, const std::string& opening, const Header& h) {
  out.append(opening);
  uint8_t hrec[kRecBuf] = {};
  buildHeader(h, hrec);
  if (h.volume) lines.setCounter(3);
  for (int i = 0; i < 3; ++i) lines.put(hrec, h.mode->headerCoding);
  lines.setCounter(h.volume ? 6 : 5);
}

}  // namespace ish32
