/*
 * Builds and reads header records, sets and checks record CRCs, and keeps the running sums from
 * which a block's V and D records are made or tested. Numbers in the header are stored low byte
 * first, but CRC-16 values high byte first. When a block is written, its rows are summed,
 * addVirtualRows() stands in for the rows a short block lacks, then finishV() must run before
 * finishD(), since D covers V as well. When a block is checked, V is added as row n and agrees()
 * counts the lacking rows itself.
 */
#include "records.h"

#include <cstring>

#include "crc.h"
#include "crc_tables.h"

namespace ish32 {
namespace {

void putLE(uint8_t* p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// At most 4 bytes: a further one would shift a 32-bit value by its whole width.
uint32_t getLE(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

}  // namespace

// The names of the header's target system and coding, as title lines and
// listings show them.

std::string_view osTitleName(uint8_t b) {
  switch (b) {
    case os::MsDos: return "MS-DOS or Human68K";
    case os::CpM: return "CP/M or MSX-DOS";
    case os::Os9: return "OS-9";
    case os::Os9Ext: return "OS-9Ext";
    case os::Unix: return "UNIX";
    case os::Mac: return "Mac";
    case os::All: return "ALL-OS";
    // The old Mac code ends here too, though osDisplayName() has a name of its own for it.
    default: return "OTHER";
  }
}

std::string_view osDisplayName(uint8_t b) {
  switch (b) {
    case os::MsDos: return "MS-DOS";
    case os::CpM: return "CP/M or MSX-DOS";
    case os::Os9: return "OS-9";
    case os::Os9Ext: return "OS-9Ext";
    case os::Unix: return "UNIX";
    case os::MacOld: return "Mac (old)";
    case os::Mac: return "Mac";
    case os::Other: return "OTHER";
    case os::All: return "ALL-OS";
    default: return "unknown";
  }
}

std::string_view codingTitleWord(Coding c) {
  switch (c) {
    case Coding::Jis7: return "jis7";
    case Coding::Jis8: return "jis8";
    case Coding::ShiftJis: return "shift_jis";
    case Coding::NonKana: return "non-kana";
  }
  return "jis7";
}

bool recordCrcOk(const uint8_t* rec, unsigned len) { return crc16Update(0xFFFF, rec, len) == 0x1D0F; }

// The coding's value is the index, so the table must keep the order of the enumerators; kP in
// makeRecordHeads() depends on the same order.
const Crc16Shift& payloadShift(const ModeParams& m) {
  // the payload lengths of jis7, jis8, shift-jis and non-kana
  static constexpr std::array<Crc16Shift, 4> shifts{Crc16Shift(60), Crc16Shift(66), Crc16Shift(70), Crc16Shift(66)};
  return shifts[static_cast<size_t>(m.coding)];
}

namespace {

// The register after FFFF and a number byte s, moved over a payload's
// length of zeros, for each coding's payload length.
struct RecordHeads {
  std::array<std::array<uint16_t, 256>, 4> t{};
};
constexpr RecordHeads makeRecordHeads() {
  RecordHeads h;
  constexpr unsigned kP[4] = {60, 66, 70, 66};
  for (unsigned c = 0; c < 4; ++c) {
    const uint16_t k = crcdetail::xPow(8 * kP[c]);
    for (unsigned s = 0; s < 256; ++s) {
      // One table step of the CRC from FFFF: the low byte moves up to give FF00, and the high byte
      // FF, xored with s, picks the table entry.
      const uint16_t r = static_cast<uint16_t>(0xFF00 ^ crcdetail::kCrc16.t[0][0xFF ^ s]);
      h.t[c][s] = crcdetail::mulMod(r, k);
    }
  }
  return h;
}
constexpr RecordHeads kRecordHeads = makeRecordHeads();

}  // namespace

// A right record leaves 1D0F from FFFF; from zero, that less what FFFF
// would have become over the record's length.
RecordCheck::RecordCheck(const ModeParams& m)
    : record_(activeCrc16Of(m.L)), heads_(kRecordHeads.t[static_cast<int>(m.coding)].data()), len_(m.L),
      residue_(static_cast<uint16_t>(0x1D0F ^ crcdetail::mulMod(0xFFFF, crcdetail::xPow(8 * m.L)))) {}

bool recordCrcOk(const uint8_t* rec, const ModeParams& m, uint16_t& payloadCrc) {
  // record = number byte, P payload bytes, the complemented register
  payloadCrc = crc16Update(0, rec + 1, m.P);
  // The CRC is linear, so the register over number byte and payload is the head's part, already
  // moved over P zeros, xored with the payload's register from zero. One pass over the payload
  // thus serves both this check and the file CRC.
  const uint16_t reg = static_cast<uint16_t>(kRecordHeads.t[static_cast<int>(m.coding)][rec[0]] ^ payloadCrc);
  return static_cast<uint16_t>(reg ^ 0xFFFF) == (rec[m.L - 2] << 8 | rec[m.L - 1]);
}

void setRecordCrc(uint8_t* rec, unsigned len) {
  const uint16_t c = crc16(rec, len - 2);
  rec[len - 2] = static_cast<uint8_t>(c >> 8);
  rec[len - 1] = static_cast<uint8_t>(c);
}

unsigned buildHeader(const Header& h, uint8_t* rec) {
  const ModeParams& m = *h.mode;
  const unsigned len = m.headerLen;
  // The zeros matter: fields not written below must read as zero, and sameHeader() expects zeros
  // in the longer form's tail.
  std::memset(rec, 0, len);
  rec[0] = 0;
  rec[1] = static_cast<uint8_t>(h.volume);
  putLE(rec + 2, h.size, 4);
  putLE(rec + 6, m.L, 2);
  putLE(rec + 8, m.L - 1, 2);
  rec[10] = m.byte10;
  rec[11] = m.modeCode;
  std::memcpy(rec + 12, h.name.data(), 11);
  rec[23] = 0;
  rec[24] = h.os;
  rec[25] = 1;
  rec[26] = h.flags;
  putLE(rec + 27, h.dosTime, 4);
  // Three bytes of two's complement: -540 is stored as FFFDE4, and parseHeader() extends the sign
  // bit to get -540 back.
  if (h.flags & kFlagZone) putLE(rec + 31, static_cast<uint32_t>(h.zoneWest) & 0xFFFFFF, 3);
  if (h.volume) {
    rec[34] = static_cast<uint8_t>(h.wholeCrc16 >> 8);
    rec[35] = static_cast<uint8_t>(h.wholeCrc16);
    putLE(rec + 36, h.wholeCrc32, 4);
    putLE(rec + 40, h.volumeBytes, 4);
    rec[44] = static_cast<uint8_t>(h.volumeCrc16 >> 8);
    rec[45] = static_cast<uint8_t>(h.volumeCrc16);
  }
  setRecordCrc(rec, len);
  return len;
}

bool parseHeader(const uint8_t* rec, unsigned len, Header& h) {
  if (rec[0] != 0 || !recordCrcOk(rec, len)) return false;
  const ModeParams* m = modeFromCode(rec[11]);
  if (!m || getLE(rec + 6, 2) != m->L) return false;
  h = Header{};
  h.mode = m;
  // The length as received, which may differ from the mode's own headerLen.
  h.recordLen = len;
  h.volume = rec[1];
  h.size = getLE(rec + 2, 4);
  std::memcpy(h.name.data(), rec + 12, 11);
  h.os = rec[24];
  h.flags = rec[26];
  h.dosTime = getLE(rec + 27, 4);
  uint32_t z = getLE(rec + 31, 3);
  if (z & 0x800000) z |= 0xFF000000u;
  h.zoneWest = static_cast<int32_t>(z);
  if (h.volume) {
    h.wholeCrc16 = static_cast<uint16_t>(rec[34] << 8 | rec[35]);
    h.wholeCrc32 = getLE(rec + 36, 4);
    h.volumeBytes = getLE(rec + 40, 4);
    h.volumeCrc16 = static_cast<uint16_t>(rec[44] << 8 | rec[45]);
    // A volume of no bytes is refused. Unlike the earlier failures, this one leaves h already
    // overwritten.
    if (h.volumeBytes == 0) return false;
  }
  return true;
}

// Compares contents only; neither CRC is checked here. With lengths 63 and 69, the first 61 bytes
// must match and bytes 61 to 66 of the longer record must be zero, its own CRC at 67 and 68 being
// left out.
bool sameHeader(const uint8_t* a, unsigned alen, const uint8_t* b, unsigned blen) {
  if (alen > blen) return sameHeader(b, blen, a, alen);
  // Below 2 the unsigned alen - 2 would wrap to a huge length.
  if (alen < 2) return false;
  // the longer record holds zeros where the shorter one has its CRC and beyond
  if (std::memcmp(a, b, alen - 2) != 0) return false;
  for (unsigned i = alen - 2; i < blen - 2; ++i)
    if (b[i] != 0) return false;
  return true;
}

// ---------------------------------------------------------------------------

namespace {

// 16 bytes in a vector of the compiler's own (SSE2, NEON or plain words).
typedef uint8_t V16 __attribute__((vector_size(16)));
inline V16 load16(const uint8_t* p) {
  V16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store16(uint8_t* p, V16 v) { std::memcpy(p, &v, sizeof v); }

}  // namespace

CheckSums::CheckSums(const ModeParams& m) : m_(m), vectors_((m.n + kVec - 1) / kVec) {
  // With n = 61 there are 4 vectors, and the last keeps 61 - 48 = 13 bytes; the mask clears the
  // other 3.
  for (unsigned i = 0; i < kVec; ++i) last_[i] = (vectors_ - 1) * kVec + i < m.n ? 0xFF : 0;
}

void CheckSums::reset() {
  // (vector stores: the decoder starts a block this way every P records)
  const V16 zero{};
  for (unsigned i = 0; i < sizeof col_; i += kVec) store16(col_.data() + i, zero);
  for (auto& d : diag_)
    for (unsigned i = 0; i < sizeof d; i += kVec) store16(d.data() + i, zero);
}

// Such a row has only its number s, in byte 0, so it touches the single diagonal (2 - s) mod n.
// With n = 61 and 58 data rows, 59 goes to diagonal 4 and 60 to diagonal 3. Column 0 is left
// alone, as neither finishV() nor agrees() reads it.
void CheckSums::addVirtualRows(unsigned count) {
  const unsigned n = m_.n;
  for (unsigned s = count + 1; s <= m_.P; ++s) {
    const unsigned off = (n + 2 - s) % n;
    diag_[0][off] = static_cast<uint8_t>(diag_[0][off] + s);
  }
}

void CheckSums::addSums(const uint8_t* col, const uint8_t* diag) {
  // (addRow keeps diagonal k at k or k + n, folded at the end: nothing is
  // added past n)
  for (unsigned v = 0; v < vectors_; ++v) {
    const V16 all = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Without the mask, stray bytes past n would be folded into the low diagonals: for n = 61,
    // byte 61 would count in diagonal 0. Both inputs are still read in whole vectors.
    const V16 keep = v + 1 < vectors_ ? all : load16(last_.data());
    store16(col_.data() + kVec * v, load16(col_.data() + kVec * v) + (load16(col + kVec * v) & keep));
    store16(diag_[0].data() + kVec * v, load16(diag_[0].data() + kVec * v) + (load16(diag + kVec * v) & keep));
  }
}

void CheckSums::finishV(uint8_t* v) {
  const unsigned n = m_.n;
  v[0] = static_cast<uint8_t>(n);
  // Brings each column to zero mod 256: a sum of 44 gives 212.
  for (unsigned c = 1; c < n; ++c) v[c] = static_cast<uint8_t>(-col_[c]);
  setRecordCrc(v, m_.L);
  // The row is read in whole vectors, so v needs up to 80 readable bytes though only L are filled;
  // the mask drops the CRC from the sums.
  addRow(n, v);
}

// Row 3 is stored at offset 60 when n = 61, so its byte 5 lies at 65 and comes back to diagonal 4
// here. All 80 bytes of sum are written, but those from n on mean nothing.
void CheckSums::fold(uint8_t* sum) const {
  const unsigned n = m_.n;
  // the four accumulators and the two halves of the unfolding, a vector at a time
  for (unsigned v = 0; v < 5; ++v) {
    const unsigned at = kVec * v;
    V16 x = load16(diag_[0].data() + at) + load16(diag_[1].data() + at) + load16(diag_[2].data() + at) +
            load16(diag_[3].data() + at);
    x += load16(diag_[0].data() + at + n) + load16(diag_[1].data() + at + n) + load16(diag_[2].data() + at + n) +
         load16(diag_[3].data() + at + n);
    store16(sum + at, x);
  }
}

void CheckSums::finishD(uint8_t* d) const {
  const unsigned n = m_.n;
  alignas(16) uint8_t sum[80];
  fold(sum);
  d[0] = static_cast<uint8_t>(m_.L);
  // Diagonal 0 is not used, as byte 0 holds the record's number.
  for (unsigned k = 1; k < n; ++k) d[k] = static_cast<uint8_t>(-sum[k]);
  setRecordCrc(d, m_.L);
}

bool CheckSums::agrees(const uint8_t* drec, unsigned dataRows) const {
  const unsigned n = m_.n;
  alignas(16) uint8_t sum[80];
  fold(sum);
  // The lacking rows go into the local sum, so the object stays unchanged; had addVirtualRows()
  // been called as well, they would count twice.
  for (unsigned s = dataRows + 1; s <= m_.P; ++s) {
    const unsigned k = (n + 2 - s) % n;
    sum[k] = static_cast<uint8_t>(sum[k] + s);
  }
  uint8_t any = 0;
  // A column is already zero when V fits, since V was added to it; a diagonal needs the D byte
  // added first. Any nonzero result leaves a bit set in the total.
  for (unsigned k = 1; k < n; ++k) any |= static_cast<uint8_t>(col_[k] | static_cast<uint8_t>(sum[k] + drec[k]));
  return any == 0;
}

// ---------------------------------------------------------------------------

}  // namespace ish32
