#include "encoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "backgroundwriter.h"
#include "codec.h"
#include "coding.h"
#include "coding_kernels.h"
#include "crc.h"
#include "iobuf.h"
#include "placement.h"
#include "records.h"

namespace ish32 {

std::string_view osTitleName(uint8_t b) {
  switch (b) {
    case os::MsDos: return "MS-DOS or Human68K";
    case os::CpM: return "CP/M or MSX-DOS";
    case os::Os9: return "OS-9";
    case os::Os9Ext: return "OS-9Ext";
    case os::Unix: return "UNIX";
    case os::Mac: return "Mac";
    case os::All: return "ALL-OS";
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

Status writeStatusFromErrno(int err) {
  return (err == ENOSPC || err == EDQUOT || err == EFBIG) ? Status::DiskFull : Status::WriteError;
}

Reader fdReader(int fd) {
  // Inputs are read once from start to end (a pipe just says no).
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return [fd](uint8_t* buf, size_t n) -> long {
    for (;;) {
      const ssize_t r = ::read(fd, buf, n);
      if (r >= 0) return static_cast<long>(r);
      if (errno != EINTR) return -static_cast<long>(errno);
    }
  };
}

Reader fdReader(int fd, uint64_t limit) {
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return [fd, left = limit](uint8_t* buf, size_t n) mutable -> long {
    if (left == 0) return 0;
    for (;;) {
      const ssize_t r = ::read(fd, buf, static_cast<size_t>(std::min<uint64_t>(n, left)));
      if (r >= 0) {
        left -= static_cast<uint64_t>(r);
        return static_cast<long>(r);
      }
      if (errno != EINTR) return -static_cast<long>(errno);
    }
  };
}

Writer fdWriter(int fd) {
  return [fd](const uint8_t* data, size_t n) -> int {
    while (n) {
      const ssize_t r = ::write(fd, data, n);
      if (r < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (r == 0) return ENOSPC;
      data += r;
      n -= static_cast<size_t>(r);
    }
    return 0;
  };
}

uint64_t titleLineCount(uint64_t size, unsigned P, unsigned T) {
  const uint64_t D = (size + 2 + P - 1) / P;
  const uint64_t B = (D + P - 1) / P;
  const uint64_t X = D + 2 * B + 4;
  if (T == 0) return X + 1;
  if (T >= 2) return X + X / (T - 1) + 1;
  // every line followed by a title line: opening line, then pairs
  return 1 + 2 * (X - 1);
}

namespace {

// Bytes of a payload copied into its record: whole vectors, at least the
// longest payload.
constexpr size_t kPayloadCopy = 80;
static_assert(kPayloadCopy >= kMaxRecord - 3 && 1 + kPayloadCopy <= kRecBuf);
// Zeros written after a record: past the copy even after the shortest record (jis7's 63 bytes).
constexpr size_t kZeroAfter = 32;
static_assert(63 + kZeroAfter > 1 + kPayloadCopy && kMaxRecord + kZeroAfter <= kRecBuf);

// Output collected in a large buffer and handed to the writer in big pieces.
// A text of more than two buffers is written on a thread of its own, from the
// buffer that is not being filled.
class OutBuffer {
 public:
  // size: the most the text will take (a small file needs no large buffer)
  OutBuffer(const Writer& w, uint64_t size)
      : w_(w), size_(static_cast<size_t>(std::min<uint64_t>(kSize, size))), buf_(makePageBuffer(kPage + size_)) {
    if (size > 2 * kSize) {
      spare_ = makePageBuffer(kPage + size_);
      bg_.emplace([this](const uint8_t* p, size_t n) { return w_(p, n); });
    }
  }
  uint8_t* reserve(size_t n) {
    if (len_ + n > size_) flush();
    return buf_.get() + at_ + len_;
  }
  void commit(size_t n) { len_ += n; }
  void append(std::string_view s) {
    if (s.size() > size_) {  // longer than the buffer: straight to the writer
      flush();
      if (bg_ && !err_) err_ = bg_->wait();
      if (!err_) err_ = w_(reinterpret_cast<const uint8_t*>(s.data()), s.size());
      written_ += s.size();
      at_ = pageOffset(written_);
      return;
    }
    uint8_t* p = reserve(s.size());
    std::memcpy(p, s.data(), s.size());
    commit(s.size());
  }
  void flush() {
    if (len_ && !err_) {
      if (bg_) {
        bg_->submit(buf_.get() + at_, len_);  // the piece before is written now: its buffer is free
        std::swap(buf_, spare_);
        err_ = bg_->failed();
      } else {
        err_ = w_(buf_.get() + at_, len_);
      }
    }
    // the next bytes where their offset in the text lies within a page (iobuf.h)
    written_ += len_;
    at_ = pageOffset(written_);
    len_ = 0;
  }
  // The end: everything written.
  void finish() {
    flush();
    if (bg_ && !err_) err_ = bg_->wait();
  }
  int error() const { return err_; }

 private:
  static constexpr size_t kSize = 1 << 20;
  const Writer& w_;
  size_t size_;
  PageBuffer buf_, spare_;
  size_t at_ = 0, len_ = 0;  // the bytes are buf_[at_ .. at_ + len_)
  uint64_t written_ = 0;
  int err_ = 0;
  std::optional<BackgroundWriter> bg_;  // last: it stops before the buffers go
};

// The file in chunks of a fixed size (the last one shorter), each with room
// before it (for the rest of the chunk before) and after it (for the file's
// CRC and the padding). A large file is read a chunk ahead, on a thread of
// its own, while the chunk before is coded.
class ChunkReader {
 public:
  // chunk: a multiple of a page, so that every chunk lies where its file
  // offset lies within a page (iobuf.h); the room before it is a page
  ChunkReader(const Reader& in, uint64_t size, size_t chunk, size_t after)
      : in_(in), left_(size), chunk_(chunk) {
    const size_t bufSize = kPage + chunk + after;
    buf_[0] = makePageBuffer(bufSize);
    if (size > 2 * chunk) {
      buf_[1] = makePageBuffer(bufSize);
      worker_.emplace();
      ask(0);
    }
  }
  // The next chunk at data: its length, 0 at the end, or -errno.
  long next(uint8_t*& data) {
    if (!worker_) {
      data = buf_[0].get() + kPage;
      return fill(data);
    }
    worker_->wait();
    const long r = got_;
    data = buf_[cur_].get() + kPage;
    if (r > 0) ask(cur_ ^ 1);  // the other buffer is done with: read into it
    cur_ ^= 1;
    return r;
  }

 private:
  // Up to a chunk, or to the end of the file.
  long fill(uint8_t* dst) {
    size_t have = 0;
    while (have < chunk_ && left_ > 0) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk_ - have, left_));
      const long r = in_(dst + have, want);
      if (r < 0) return r;
      if (r == 0) return -EIO;  // the file is shorter than it said
      have += static_cast<size_t>(r);
      left_ -= static_cast<uint64_t>(r);
    }
    return static_cast<long>(have);
  }
  void ask(unsigned b) {
    worker_->run([this, b] { got_ = fill(buf_[b].get() + kPage); });
  }

  const Reader& in_;
  uint64_t left_;
  size_t chunk_;
  PageBuffer buf_[2];
  unsigned cur_ = 0;
  long got_ = 0;
  std::optional<Worker> worker_;  // last: it stops before the rest goes
};

}  // namespace

Encoder::Encoder(Writer out, EncodeParams params) : out_(std::move(out)), params_(std::move(params)) {}

Result Encoder::encode(const EncodeSource& src, const Reader& in, const Progress& progress) {
  if (src.size >= (uint64_t{1} << 32)) return {Status::TooLarge, EFBIG};
  const ModeParams& m = modeParams(params_.coding);
  const unsigned T = params_.titleInterval;
  const uint64_t count = titleLineCount(src.size, m.P, T);
  const std::string esc0 = params_.escape ? "\x1b[32m" : "";
  const std::string esc1 = params_.escape ? "\x1b[m" : "";
  // lines and titles of the text, with room for a line's slack
  const uint64_t lines = count + (T ? count / T + 2 : 0) + 8;
  OutBuffer out(out_, lines * (kMaxLine + 1) + 4 * (src.titleName.size() + 64) + kLineBuf + 4096);
  if (!params_.carryLineCounter) counter_ = 0;

  char num[24];
  auto numStr = [&](uint64_t v) {
    auto r = std::to_chars(num, num + sizeof num, v);
    return std::string_view(num, static_cast<size_t>(r.ptr - num));
  };
  std::string opening = esc0 + "<<< " + src.titleName + " for " + std::string(osTitleName(params_.os)) +
                        " ( use " + std::string(codingTitleWord(params_.coding)) + " ish ) [ ";
  opening += numStr(count);
  opening += " lines ] " + params_.signature + " >>>" + esc1 + "\n";
  out.append(opening);

  const std::string titleHead = esc0 + "--- " + src.titleName + " (";
  std::string titleTail = "/";
  titleTail += numStr(count);
  titleTail += ") ---" + esc1 + "\n";
  auto titleLine = [&]() {
    out.append(titleHead);
    out.append(numStr(counter_));
    out.append(titleTail);
  };
  // Lines until the next title line (counter_ a multiple of T): counted
  // down, so that no line pays for a division.
  uint64_t untilTitle = 0;
  auto setCounter = [&](unsigned c) {
    counter_ = c;
    if (T > 0) untilTitle = T - counter_ % T;
  };
  setCounter(counter_);
  const CodingKernels& kernels = activeCodingKernels();
  // rec: a record buffer of kRecBuf bytes, zero after the record
  auto put = [&](const uint8_t* rec, Coding c) {
    uint8_t* p = out.reserve(kLineBuf + 1);
    const unsigned k = kernels.encode[static_cast<int>(c)](rec, p);
    p[k] = '\n';
    out.commit(k + 1);
    if (T > 0) {
      ++counter_;
      if (--untilTitle == 0) {
        titleLine();
        setCounter(counter_ + 1);
      }
    }
  };

  Header h;
  h.mode = &m;
  h.size = static_cast<uint32_t>(src.size);
  h.name = src.headerName;
  h.os = params_.os;
  h.dosTime = src.stamp.dosTime;
  h.flags = kFlagTime | (src.stamp.zoneWest ? kFlagZone : 0);
  h.zoneWest = src.stamp.zoneWest.value_or(0);
  uint8_t hrec[kRecBuf] = {};
  buildHeader(h, hrec);
  for (int i = 0; i < 3; ++i) put(hrec, m.headerCoding);
  setCounter(5);

  // The data stream: the file, then its CRC-16, cut into records of P bytes,
  // the last one padded with zeros.
  const uint64_t records = dataRecordCount(src.size, m.P);
  // 1 MiB of input at a time (a small file in one piece)
  const size_t contentCap = static_cast<size_t>(std::min<uint64_t>(1u << 20, (src.size + kPage) & ~uint64_t{kPage - 1}));
  // room after a chunk: the file's CRC and the padding, and the slack of a
  // payload copied as whole vectors
  ChunkReader chunks(in, src.size, contentCap, 2 * m.P + kPayloadCopy);
  uint8_t rest[kMaxRecord];  // the bytes of a chunk past its last whole record
  size_t restLen = 0;
  size_t have = 0;
  uint64_t readTotal = 0;
  unsigned crcDone = 0;
  uint8_t crcBytes[2] = {};
  Crc16 fileCrc;
  const Crc16Shift& shiftP = payloadShift(m);
  uint16_t recordHead[kMaxRecord + 1];  // register after FFFF and the number byte s
  for (unsigned s = 0; s <= m.P; ++s) {
    const uint8_t b = static_cast<uint8_t>(s);
    recordHead[s] = crc16Update(0xFFFF, &b, 1);
  }
  const auto payloadCrcOf = activeCrc16PayloadOf(m.P);
  CheckSums sums(m);
  uint8_t vrec[kRecBuf] = {}, drec[kRecBuf] = {};
  constexpr size_t kBatch = 32;
  alignas(64) uint8_t batch[kBatch][kRecBuf] = {};  // zero after each record, as the coding wants
  uint64_t recIndex = 0;
  while (recIndex < records) {
    uint8_t* data = nullptr;
    long r = 0;
    if (readTotal < src.size) {
      r = chunks.next(data);
      if (r < 0) return {Status::ReadError, static_cast<int>(-r)};
      if (r == 0) return {Status::ReadError, EIO};
    } else {
      uint8_t* none;
      chunks.next(none);  // past the end: only its room is used
      data = none;
    }
    readTotal += static_cast<uint64_t>(r);
    // the rest of the chunk before goes in front of this one
    uint8_t* const buf = data - restLen;
    std::memcpy(buf, rest, restLen);
    have = restLen + static_cast<size_t>(r);
    if (progress && !progress(readTotal, src.size)) return {Status::Cancelled, 0};
    const bool tail = readTotal == src.size;
    if (tail) {
      if (crcDone == 0) {
        // records made so far are in fileCrc; the rest of the file is here
        fileCrc.update(buf, have);
        const uint16_t c = fileCrc.value();
        crcBytes[0] = static_cast<uint8_t>(c >> 8);
        crcBytes[1] = static_cast<uint8_t>(c);
      }
      while (crcDone < 2 && have < contentCap + m.P) buf[have++] = crcBytes[crcDone++];
      if (crcDone == 2)
        while (have % m.P) buf[have++] = 0;
    }
    const size_t whole = have / m.P;
    for (size_t i0 = 0; i0 < whole; i0 += kBatch) {
      const size_t nb = std::min<size_t>(kBatch, whole - i0);
      // A batch of records is made first and coded after: a record read
      // right after its pieces were stored would wait for the stores.
      // the number of the batch's first record, and of its block: one division a batch
      const unsigned s0 = static_cast<unsigned>(recIndex % m.P) + 1;
      uint64_t block = recIndex / m.P;
      for (size_t k = 0, s = s0; k < nb; ++k, s = s == m.P ? 1 : s + 1) {
        const uint8_t* payload = buf + (i0 + k) * m.P;
        uint8_t* rec = batch[k];
        rec[0] = static_cast<uint8_t>(s);
        // the payload as whole vectors: the bytes past it (the next record's,
        // or the room after the chunk) are overwritten by the CRC and zeros
        std::memcpy(rec + 1, payload, kPayloadCopy);
        std::memset(rec + m.L, 0, kZeroAfter);
        // one CRC pass over the payload serves the record and, before the
        // tail, the file
        const uint16_t piece = payloadCrcOf(payload);
        const uint16_t rc = static_cast<uint16_t>(shiftP(recordHead[s]) ^ piece ^ 0xFFFF);
        rec[m.L - 2] = static_cast<uint8_t>(rc >> 8);
        rec[m.L - 1] = static_cast<uint8_t>(rc);
        if (!tail) fileCrc.append(piece, shiftP);
      }
      unsigned inBlock = static_cast<unsigned>(std::min<uint64_t>(m.P, records - block * m.P));
      for (size_t k = 0, s = s0; k < nb; ++k, ++recIndex, s = s == m.P ? 1 : s + 1) {
        if (s == 1) inBlock = static_cast<unsigned>(std::min<uint64_t>(m.P, records - block * m.P));
        sums.addRow(static_cast<unsigned>(s), batch[k]);
        put(batch[k], m.coding);
        if (s == inBlock) {
          if (inBlock < m.P) sums.addVirtualRows(inBlock);
          sums.finishV(vrec);
          put(vrec, m.coding);
          sums.finishD(drec);
          put(drec, m.coding);
          sums.reset();
          ++block;
        }
      }
    }
    const size_t used = whole * m.P;
    restLen = have - used;
    std::memcpy(rest, buf + used, restLen);
    if (out.error()) return {writeStatusFromErrno(out.error()), out.error()};
  }
  if (T > 0 && (counter_ - 1) % T != 0) {
    titleLine();
    ++counter_;
  }
  out.finish();
  if (out.error()) return {writeStatusFromErrno(out.error()), out.error()};
  return {};
}

}  // namespace ish32

namespace ish32 {

Result Encoder::encodePath(const std::string& path, const Progress& progress, const char* charset) {
  struct stat st {};
  const int fd = openRegularInput(path, st);
  if (fd < 0) return {Status::OpenInputFailed, errno};
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const HeaderName hn = makeHeaderName(name, charset);
  EncodeSource src;
  src.headerName = hn.packed;
  src.titleName = hn.titleName;
  src.size = static_cast<uint64_t>(st.st_size);
  src.stamp = dosStampFromTime(st.st_mtime);
  const Result r = encode(src, fdReader(fd), progress);
  ::close(fd);
  return r;
}

}  // namespace ish32
