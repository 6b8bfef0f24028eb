#include "encoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "backgroundwriter.h"
#include "codec.h"
#include "coding.h"
#include "coding_kernels.h"
#include "crc.h"
#include "iobuf.h"
#include "placement.h"
#include "records.h"
#include "threads.h"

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

// The file's bytes from a reader: want of them, fewer only at an error.
// Returns their number or -errno; a file shorter than it said is EIO.
long readFull(const Reader& in, uint8_t* dst, size_t want) {
  size_t have = 0;
  while (have < want) {
    const long r = in(dst + have, want - have);
    if (r < 0) return r;
    if (r == 0) return -EIO;
    have += static_cast<size_t>(r);
  }
  return static_cast<long>(have);
}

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
    const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk_, left_));
    const long r = readFull(in_, dst, want);
    if (r > 0) left_ -= static_cast<uint64_t>(r);
    return r;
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

// What the lines of a text are made with; the threads that code pieces of
// one data stream share it as it is.
struct StreamSetup {
  StreamSetup(const ModeParams& mode, unsigned interval, std::string head, std::string tail, uint64_t size)
      : m(mode), T(interval), titleHead(std::move(head)), titleTail(std::move(tail)),
        payloadCrcOf(activeCrc16PayloadOf(mode.P)), shiftP(payloadShift(mode)),
        records(dataRecordCount(size, mode.P)) {
    for (unsigned s = 0; s <= m.P; ++s) {
      const uint8_t b = static_cast<uint8_t>(s);
      recordHead[s] = crc16Update(0xFFFF, &b, 1);
    }
  }
  const ModeParams& m;
  const unsigned T;
  const CodingKernels& kernels = activeCodingKernels();
  const std::string titleHead, titleTail;  // of a title line, around its number
  uint16_t recordHead[kMaxRecord + 1];     // register after FFFF and the number byte s
  uint16_t (*const payloadCrcOf)(const uint8_t*);
  const Crc16Shift& shiftP;
  const uint64_t records;  // data records of the file
};

// The lines of a text into an output (OutBuffer or Piece), with a title line
// wherever the counter comes to a multiple of the interval.
template <class Sink>
class Lines {
 public:
  Lines(const StreamSetup& s, Sink& out, unsigned& counter) : s_(s), out_(out), counter_(counter) {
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
  Sink& out_;
  unsigned& counter_;
  unsigned untilTitle_ = 0;
  char num_[24];
};

// Where the counter stands after `lines` record lines from c (the title
// lines among them counted too).
unsigned counterAfter(unsigned c, uint64_t lines, unsigned T) {
  if (T == 0) return c;
  const uint64_t u = T - c % T;  // lines up to the next title line
  if (lines < u) return static_cast<unsigned>(c + lines);
  lines -= u;
  uint64_t at = c + u + 1;  // a title line, then one each T - 1 lines
  if (T == 1) return static_cast<unsigned>(at + 2 * lines);
  const uint64_t rounds = lines / (T - 1);
  return static_cast<unsigned>(at + rounds * T + lines % (T - 1));
}

// The data records and the V and D records of each block, from records of P
// stream bytes in a row.
template <class Sink>
class DataCoder {
 public:
  // first: the number of the first record in the stream
  DataCoder(const StreamSetup& s, Lines<Sink>& lines, uint64_t first) : s_(s), lines_(lines), sums_(s.m), rec_(first) {}
  // Codes `whole` records at buf; kPayloadCopy bytes may be read from the
  // start of each. Adds the register of each payload to crc where given.
  void code(const uint8_t* buf, size_t whole, Crc16* crc) {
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
  static constexpr size_t kBatch = 32;
  const StreamSetup& s_;
  Lines<Sink>& lines_;
  CheckSums sums_;
  uint64_t rec_;
  alignas(64) uint8_t batch_[kBatch][kRecBuf] = {};  // zero after each record, as the coding wants
  uint8_t vrec_[kRecBuf] = {}, drec_[kRecBuf] = {};
};

// Appends the file's CRC-16 and the zeros of the last record to the stream
// bytes at buf (have of them): as many as fit below `limit`. done counts the
// CRC bytes given so far.
size_t closeStream(uint8_t* buf, size_t have, size_t limit, const uint8_t crcBytes[2], unsigned& done, unsigned P) {
  while (done < 2 && have < limit) buf[have++] = crcBytes[done++];
  if (done == 2)
    while (have % P) buf[have++] = 0;
  return have;
}

// The opening title line and the three header lines.
template <class Sink>
void putHead(Sink& out, Lines<Sink>& lines, const std::string& opening, const Header& h) {
  out.append(opening);
  uint8_t hrec[kRecBuf] = {};
  buildHeader(h, hrec);
  for (int i = 0; i < 3; ++i) lines.put(hrec, h.mode->headerCoding);
  lines.setCounter(5);
}

// The output of one work item, made on a coding thread and handed to the
// writer whole. It has room for the most the item can give.
class Piece {
 public:
  explicit Piece(size_t cap) : cap_(cap), buf_(makePageBuffer(cap + kMove)) {}
  uint8_t* reserve(size_t n) {
    if (len_ + n > cap_) throw std::length_error("ISH piece overrun");  // the room is worked out beforehand
    return buf_.get() + len_;
  }
  void commit(size_t n) { len_ += n; }
  void append(std::string_view s) {
    std::memcpy(reserve(s.size()), s.data(), s.size());
    commit(s.size());
  }
  void clear() { len_ = 0; }
  size_t size() const { return len_; }
  // The bytes, for a write at offset `at` of the text. They start on a page;
  // where that lies a few bytes before the place of `at` in its page, they
  // are moved up to it (iobuf.h).
  const uint8_t* placedFor(uint64_t at) {
    const size_t d = pageOffset(at);
    if (d == 0 || d >= kMove) return buf_.get();
    std::memmove(buf_.get() + d, buf_.get(), len_);
    return buf_.get() + d;
  }

 private:
  static constexpr size_t kMove = 64;
  size_t cap_;
  PageBuffer buf_;
  size_t len_ = 0;
};

// Inputs of at least this size are coded on several threads.
constexpr uint64_t kSpreadFrom = uint64_t{4} << 20;
constexpr unsigned kMostCoders = 4;

unsigned codersFor(const EncodeParams& p) {
  if (p.coders) return p.coders;
  if (const unsigned forced = forcedThreads()) return forced;
  return std::min(kMostCoders, usableCpus());
}

}  // namespace

std::vector<uint64_t> workItems(uint64_t size, unsigned P, unsigned blocks) {
  const uint64_t end = size / (uint64_t{P} * P);  // the block that holds the file's end (or the CRC)
  std::vector<uint64_t> first;
  first.reserve(static_cast<size_t>(end / blocks + 5));
  for (uint64_t b = 0; b < end;) {
    const size_t k = first.size();
    first.push_back(b);
    b += std::min<uint64_t>(end - b, k < 3 ? std::max(1u, blocks >> (3 - k)) : blocks);
  }
  first.push_back(end);
  return first;
}

namespace {

// The data stream cut into work items of whole blocks, shared out in turn
// among a few coding threads. Each reads its item, codes it into a piece of
// its own and writes that: the reads, and the writes, take their turns in
// the order of the items (the bytes are still in the cache of the core that
// made them). The last item (the file's tail, its CRC and the padding: a
// block or two) waits for the file CRC of everything before it. Progress is
// told here, on the calling thread, as items are read; an item is written
// only once its progress has been told and not stopped.
Result encodeSpread(const StreamSetup& setup, const Writer& writer, unsigned coders, unsigned itemBlocks,
                    uint64_t size, const std::string& opening, const Header& header, const Reader& in,
                    const Progress& progress, unsigned& counter) {
  const ModeParams& m = setup.m;
  const uint64_t blockBytes = uint64_t{m.P} * m.P;
  const std::vector<uint64_t> firstBlock = workItems(size, m.P, itemBlocks);
  const uint64_t items = firstBlock.size();
  auto blocksOf = [&](uint64_t i) { return firstBlock[i + 1] - firstBlock[i]; };  // of an item but the last
  // the last item holds less than a block of the file, its CRC and the padding
  const uint64_t most = std::max<uint64_t>(itemBlocks, 2);
  const size_t inSize = static_cast<size_t>(kPage + most * blockBytes + kPayloadCopy);
  // the most an item gives, and the closing title line
  const uint64_t lines = most * (m.P + 2);
  const unsigned T = setup.T;
  const uint64_t titles = T == 0 ? 0 : (T == 1 ? lines : lines / (T - 1)) + 2;
  const size_t titleLen = setup.titleHead.size() + 24 + setup.titleTail.size();
  const size_t pieceCap = static_cast<size_t>(lines * (kMaxLine + 1) + titles * titleLen + kLineBuf + 1);
  // no more threads than items to give them
  const unsigned n = static_cast<unsigned>(std::min<uint64_t>(coders, items));

  uint64_t written = 0;  // bytes of the text
  {
    Piece head(opening.size() + 3 * (kLineBuf + 1 + titleLen) + kLineBuf + 1);
    Lines<Piece> lines(setup, head, counter);
    putHead(head, lines, opening, header);
    if (const int e = writer(head.placedFor(0), head.size())) return {writeStatusFromErrno(e), e};
    written = head.size();
  }
  // where each item's counter starts
  std::vector<unsigned> starts(static_cast<size_t>(items));
  starts[0] = counter;
  for (uint64_t i = 1; i < items; ++i) starts[i] = counterAfter(starts[i - 1], blocksOf(i - 1) * (m.P + 2), T);

  std::mutex mu;
  std::condition_variable cv;
  uint64_t read = 0;      // items read; the next one is read by its coder
  uint64_t told = 0;      // items whose progress was told (and not stopped)
  uint64_t done = 0;      // items written; the next one is written by its coder
  bool stop = false;      // an error, a stop, or the end
  Result result;          // the first error
  std::exception_ptr failure;
  Crc16 fileCrc;  // over the items written
  auto fail = [&](Result r) {  // under the lock
    if (result.ok()) result = r;
    stop = true;
    cv.notify_all();
  };

  auto code = [&](unsigned self) {
    PageBuffer inBuf = makePageBuffer(inSize);
    Piece piece(pieceCap);
    for (uint64_t i = self; i < items; i += n) {
      const bool last = i + 1 == items;
      const uint64_t at = firstBlock[i] * blockBytes;
      const size_t want = static_cast<size_t>(last ? size - at : blocksOf(i) * blockBytes);
      const uint64_t first = firstBlock[i] * m.P;  // its first record
      uint8_t* const data = inBuf.get() + pageOffset(at);
      {
        std::unique_lock<std::mutex> l(mu);
        cv.wait(l, [&] { return read == i || stop; });
        if (stop) return;
      }
      const long r = readFull(in, data, want);
      {
        std::lock_guard<std::mutex> l(mu);
        if (r < 0) return fail({Status::ReadError, static_cast<int>(-r)});
        read = i + 1;
        cv.notify_all();
      }
      piece.clear();
      uint16_t reg = 0;
      if (!last) {
        unsigned c = starts[i];
        Lines<Piece> lines(setup, piece, c);
        DataCoder<Piece> coder(setup, lines, first);
        Crc16 crc(0);
        coder.code(data, want / m.P, &crc);
        reg = crc.reg();
      }
      uint64_t offset;
      {
        std::unique_lock<std::mutex> l(mu);
        cv.wait(l, [&] { return (done == i && told > i) || stop; });
        if (stop) return;
        offset = written;
      }
      if (last) {
        // every item before is in fileCrc now
        fileCrc.update(data, want);
        const uint16_t c = fileCrc.value();
        const uint8_t crcBytes[2] = {static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
        unsigned crcDone = 0;
        const size_t have = closeStream(data, want, want + 2, crcBytes, crcDone, m.P);
        unsigned ct = starts[i];
        Lines<Piece> lines(setup, piece, ct);
        DataCoder<Piece> coder(setup, lines, first);
        coder.code(data, have / m.P, nullptr);
        lines.close();
        counter = ct;
      } else {
        fileCrc.append(reg, want);
      }
      const int e = writer(piece.placedFor(offset), piece.size());
      std::lock_guard<std::mutex> l(mu);
      if (e) return fail({writeStatusFromErrno(e), e});
      written += piece.size();
      done = i + 1;
      cv.notify_all();
    }
  };
  auto run = [&](unsigned self) {
    try {
      code(self);
    } catch (...) {
      std::lock_guard<std::mutex> l(mu);
      if (!failure) failure = std::current_exception();
      fail({});
    }
  };

  {
    // every thread made is stopped and joined, whatever happens here
    struct Threads {
      std::mutex& mu;
      std::condition_variable& cv;
      bool& stop;
      std::vector<std::thread> t;
      ~Threads() {
        {
          std::lock_guard<std::mutex> l(mu);
          stop = true;
        }
        cv.notify_all();
        for (auto& x : t) x.join();
      }
    } threads{mu, cv, stop, {}};
    threads.t.reserve(n);
    for (unsigned k = 0; k < n; ++k) threads.t.emplace_back(run, k);
    std::unique_lock<std::mutex> l(mu);
    if (!progress) told = items;
    cv.notify_all();
    while (!stop && done < items) {
      cv.wait(l, [&] { return read > told || stop || done == items; });
      while (!stop && told < read) {
        const uint64_t bytes = told + 1 < items ? firstBlock[told + 1] * blockBytes : size;
        l.unlock();
        const bool go = progress(bytes, size);
        l.lock();
        if (!go) {
          fail({Status::Cancelled, 0});
          break;
        }
        ++told;
        cv.notify_all();
      }
    }
  }
  if (failure) std::rethrow_exception(failure);
  return result;
}

}  // namespace

Encoder::Encoder(Writer out, EncodeParams params) : out_(std::move(out)), params_(std::move(params)) {}

Result Encoder::encode(const EncodeSource& src, const Reader& in, const Progress& progress) {
  if (src.size >= (uint64_t{1} << 32)) return {Status::TooLarge, EFBIG};
  const ModeParams& m = modeParams(params_.coding);
  const unsigned T = params_.titleInterval;
  const uint64_t count = titleLineCount(src.size, m.P, T);
  const std::string esc0 = params_.escape ? "\x1b[32m" : "";
  const std::string esc1 = params_.escape ? "\x1b[m" : "";
  if (!params_.carryLineCounter) counter_ = 0;

  const std::string countStr = std::to_string(count);
  const std::string opening = esc0 + "<<< " + src.titleName + " for " + std::string(osTitleName(params_.os)) +
                              " ( use " + std::string(codingTitleWord(params_.coding)) + " ish ) [ " + countStr +
                              " lines ] " + params_.signature + " >>>" + esc1 + "\n";
  const StreamSetup setup(m, T, esc0 + "--- " + src.titleName + " (", "/" + countStr + ") ---" + esc1 + "\n",
                          src.size);

  Header h;
  h.mode = &m;
  h.size = static_cast<uint32_t>(src.size);
  h.name = src.headerName;
  h.os = params_.os;
  h.dosTime = src.stamp.dosTime;
  h.flags = kFlagTime | (src.stamp.zoneWest ? kFlagZone : 0);
  h.zoneWest = src.stamp.zoneWest.value_or(0);

  const unsigned coders = codersFor(params_);
  if (coders >= 2 && (params_.itemBlocks || src.size >= kSpreadFrom)) {
    const unsigned blocks = params_.itemBlocks ? params_.itemBlocks : std::max(1u, (1u << 20) / (m.P * m.P));
    return encodeSpread(setup, out_, coders, blocks, src.size, opening, h, in, progress, counter_);
  }

  // lines and titles of the text, with room for a line's slack
  const uint64_t lines = count + (T ? count / T + 2 : 0) + 8;
  OutBuffer out(out_, lines * (kMaxLine + 1) + 4 * (src.titleName.size() + 64) + kLineBuf + 4096);
  Lines<OutBuffer> text(setup, out, counter_);
  putHead(out, text, opening, h);

  // The data stream: the file, then its CRC-16, cut into records of P bytes,
  // the last one padded with zeros.
  const uint64_t records = setup.records;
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
  DataCoder<OutBuffer> coder(setup, text, 0);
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
      have = closeStream(buf, have, contentCap + m.P, crcBytes, crcDone, m.P);
    }
    const size_t whole = have / m.P;
    // before the tail, one CRC pass over each payload serves the file too
    coder.code(buf, whole, tail ? nullptr : &fileCrc);
    recIndex += whole;
    const size_t used = whole * m.P;
    restLen = have - used;
    std::memcpy(rest, buf + used, restLen);
    if (out.error()) return {writeStatusFromErrno(out.error()), out.error()};
  }
  text.close();
  out.finish();
  if (out.error()) return {writeStatusFromErrno(out.error()), out.error()};
  return {};
}

}  // namespace ish32

namespace ish32 {

Result Encoder::encodePath(const std::string& path, const Progress& progress, const char* charset) {
  struct stat st {};
  const InputFd fd(openRegularInput(path, st));
  if (fd.fd < 0) return {Status::OpenInputFailed, errno};
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const HeaderName hn = makeHeaderName(name, charset);
  EncodeSource src;
  src.headerName = hn.packed;
  src.titleName = hn.titleName;
  src.size = static_cast<uint64_t>(st.st_size);
  src.stamp = dosStampFromTime(st.st_mtime);
  return encode(src, fdReader(fd.fd), progress);
}

}  // namespace ish32
