#include "encoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "backgroundwriter.h"
#include "codec.h"
#include "iobuf.h"
#include "placement.h"
#include "records.h"
#include "spreadencode.h"
#include "threads.h"

namespace ish32 {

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

// Appends the file's CRC-16 and the zeros of the last record to the stream
// bytes at buf (have of them): as many as fit below `limit`. done counts the
// CRC bytes given so far.
size_t closeStream(uint8_t* buf, size_t have, size_t limit, const uint8_t crcBytes[2], unsigned& done, unsigned P) {
  while (done < 2 && have < limit) buf[have++] = crcBytes[done++];
  if (done == 2)
    while (have % P) buf[have++] = 0;
  return have;
}

namespace {

// Whether the encode on the calling thread reads and writes on threads of
// their own: not where the process runs on one processor only (the threads
// would take turns with it) or where ISH32_THREADS=1 asks for none.
bool sideThreads() {
  const unsigned forced = forcedThreads();
  return forced ? forced > 1 : usableCpus() > 1;
}

// Output collected in a large buffer and handed to the writer in big pieces.
// A text of more than two buffers is written on a thread of its own (where
// `threads`), from the buffer that is not being filled.
class OutBuffer {
 public:
  // size: the most the text will take (a small file needs no large buffer)
  OutBuffer(const Writer& w, uint64_t size, bool threads)
      : w_(w), size_(static_cast<size_t>(std::min<uint64_t>(kSize, size))), buf_(makePageBuffer(kPage + size_)) {
    if (threads && size > 2 * kSize) {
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
// its own (where `threads`), while the chunk before is coded.
class ChunkReader {
 public:
  // chunk: a multiple of a page, so that every chunk lies where its file
  // offset lies within a page (iobuf.h); the room before it is a page
  ChunkReader(const Reader& in, uint64_t size, size_t chunk, size_t after, bool threads)
      : in_(in), left_(size), chunk_(chunk) {
    const size_t bufSize = kPage + chunk + after;
    buf_[0] = makePageBuffer(bufSize);
    if (threads && size > 2 * chunk) {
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

// Inputs of at least this size are coded on several threads.
constexpr uint64_t kSpreadFrom = uint64_t{4} << 20;
constexpr unsigned kMostCoders = 4;

unsigned codersFor(const EncodeParams& p) {
  if (p.coders) return p.coders;
  if (const unsigned forced = forcedThreads()) return forced;
  return std::min(kMostCoders, usableCpus());
}

// The text of a file of `size` bytes from `in` into `writer`, on the calling
// thread (the writes of a large text on one of their own); textMost: the
// most the text takes.
Result encodeAlone(const StreamSetup& setup, const Writer& writer, uint64_t size, uint64_t textMost,
                   const std::string& opening, const Header& header, const Reader& in, const Progress& progress,
                   unsigned& counter) {
  const ModeParams& m = setup.m;
  const bool threads = sideThreads();
  OutBuffer out(writer, textMost, threads);
  Lines<OutBuffer> text(setup, out, counter);
  putHead(out, text, opening, header);

  // The data stream: the file, then its CRC-16, cut into records of P bytes,
  // the last one padded with zeros.
  const uint64_t records = setup.records;
  // 1 MiB of input at a time (a small file in one piece)
  const size_t contentCap = static_cast<size_t>(std::min<uint64_t>(1u << 20, (size + kPage) & ~uint64_t{kPage - 1}));
  // room after a chunk: the file's CRC and the padding, and the slack of a
  // payload copied as whole vectors
  ChunkReader chunks(in, size, contentCap, 2 * m.P + kPayloadCopy, threads);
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
    if (readTotal < size) {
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
    if (progress && !progress(readTotal, size)) return {Status::Cancelled, 0};
    const bool tail = readTotal == size;
    size_t first = 0;  // whole records of the chunk coded already
    if (tail) {
      if (crcDone == 0) {
        // records made so far are in fileCrc; the rest of the file is here:
        // its whole records as before, what is left of it a byte at a time
        first = have / m.P;
        coder.code(buf, first, &fileCrc);
        fileCrc.update(buf + first * m.P, have - first * m.P);
        const uint16_t c = fileCrc.value();
        crcBytes[0] = static_cast<uint8_t>(c >> 8);
        crcBytes[1] = static_cast<uint8_t>(c);
      }
      have = closeStream(buf, have, contentCap + m.P, crcBytes, crcDone, m.P);
    }
    const size_t whole = have / m.P;
    // before the tail, one CRC pass over each payload serves the file too
    coder.code(buf + first * m.P, whole - first, tail ? nullptr : &fileCrc);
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

}  // namespace

Encoder::Encoder(Writer out, EncodeParams params) : out_(std::move(out)), params_(std::move(params)) {}

Result Encoder::encode(const EncodeSource& src, const Reader& in, const Progress& progress) {
  if (src.size >= (uint64_t{1} << 32)) return {Status::TooLarge, EFBIG};
  const ModeParams& m = modeParams(params_.coding);
  const uint64_t count = titleLineCount(src.size, m.P, params_.titleInterval);
  Header h;
  h.mode = &m;
  h.size = static_cast<uint32_t>(src.size);
  h.name = src.headerName;
  h.os = params_.os;
  h.dosTime = src.stamp.dosTime;
  h.flags = kFlagTime | (src.stamp.zoneWest ? kFlagZone : 0);
  h.zoneWest = src.stamp.zoneWest.value_or(0);
  return encodeText(src, src.size, h, openingLine(src, count), count, in, progress);
}

Result Encoder::encodeVolume(const EncodeSource& src, const VolumeSet& set, unsigned v, const Reader& in,
                             const Progress& progress) {
  if (src.size >= (uint64_t{1} << 32)) return {Status::TooLarge, EFBIG};
  if (v < 1 || v > set.count || set.volumeCrc16.size() != set.count) return {Status::BadParameter, EINVAL};
  const ModeParams& m = modeParams(params_.coding);
  const unsigned T = params_.titleInterval;
  const VolumeCut cut{set.volumeBytes, set.count};
  uint64_t total = 0;
  for (unsigned k = 1; k <= set.count; ++k) total += volumeLineCount(src.size, cut, params_.coding, T, k);
  const uint64_t count = volumeLineCount(src.size, cut, params_.coding, T, v);
  const uint64_t from = uint64_t{v - 1} * set.volumeBytes;
  const uint64_t bytes = v < set.count ? set.volumeBytes : src.size - from;

  Header h;
  h.mode = &m;
  h.volume = v;
  h.size = static_cast<uint32_t>(src.size);
  h.name = src.headerName;
  h.os = params_.os;
  h.dosTime = src.stamp.dosTime;
  // bits 2-4 as the classic sets them in every volume
  h.flags = 0x1C | kFlagTime | (src.stamp.zoneWest ? kFlagZone : 0);
  h.zoneWest = src.stamp.zoneWest.value_or(0);
  h.wholeCrc16 = set.crc16;
  h.wholeCrc32 = set.crc32;
  h.volumeBytes = static_cast<uint32_t>(set.volumeBytes);
  h.volumeCrc16 = set.volumeCrc16[v - 1];
  // the escape colouring opens the first line and closes the second
  std::string opening = openingLine(src, total);
  if (params_.escape) opening.erase(opening.size() - 4, 3);
  opening += "<<< Part " + std::to_string(v) + "/" + std::to_string(set.count) + " [ " + std::to_string(count) +
             " lines ] >>>" + (params_.escape ? "\x1b[m" : "") + "\n";
  return encodeText(src, bytes, h, opening, count, in, progress);
}

std::string Encoder::openingLine(const EncodeSource& src, uint64_t count) const {
  const std::string esc0 = params_.escape ? "\x1b[32m" : "";
  const std::string esc1 = params_.escape ? "\x1b[m" : "";
  return esc0 + "<<< " + src.titleName + " for " + std::string(osTitleName(params_.os)) + " ( use " +
         std::string(codingTitleWord(params_.coding)) + " ish ) [ " + std::to_string(count) + " lines ] " +
         params_.signature + " >>>" + esc1 + "\n";
}

Result Encoder::encodeText(const EncodeSource& src, uint64_t bytes, const Header& h, const std::string& opening,
                           uint64_t count, const Reader& in, const Progress& progress) {
  const ModeParams& m = *h.mode;
  const unsigned T = params_.titleInterval;
  const std::string esc0 = params_.escape ? "\x1b[32m" : "";
  const std::string esc1 = params_.escape ? "\x1b[m" : "";
  if (!params_.carryLineCounter) counter_ = 0;
  const StreamSetup setup(m, T, esc0 + "--- " + src.titleName + " (",
                          "/" + std::to_string(count) + ") ---" + esc1 + "\n", bytes);

  const unsigned coders = codersFor(params_);
  if (coders >= 2 && (params_.itemBlocks || bytes >= kSpreadFrom)) {
    const unsigned blocks = params_.itemBlocks ? params_.itemBlocks : std::max(1u, (1u << 20) / (m.P * m.P));
    return encodeSpread(setup, out_, coders, blocks, bytes, opening, h, in, progress, counter_);
  }

  // lines and titles of the text, with room for a line's slack
  const uint64_t lines = count + (T ? count / T + 2 : 0) + 8;
  const uint64_t textMost =
      lines * (kMaxLine + 1) + opening.size() + 4 * (src.titleName.size() + 64) + kLineBuf + 4096;
  return encodeAlone(setup, out_, bytes, textMost, opening, h, in, progress, counter_);
}

Result sumVolumes(VolumeSet& set, uint64_t size, const Reader& in, const Progress& progress) {
  if (set.count < 2 || set.volumeBytes == 0) return {Status::BadParameter, EINVAL};
  set.volumeCrc16.assign(set.count, 0);
  Crc16 whole, part;
  Crc32 whole32;
  const size_t kChunk = size_t{1} << 20;
  const PageBuffer buf = makePageBuffer(kChunk);
  uint64_t done = 0;
  while (done < size) {
    // a chunk never passes the end of a volume
    const uint64_t inVolume = set.volumeBytes - done % set.volumeBytes;
    const size_t want = static_cast<size_t>(std::min<uint64_t>({kChunk, size - done, inVolume}));
    const long r = readFull(in, buf.get(), want);
    if (r < 0) return {Status::ReadError, static_cast<int>(-r)};
    // one CRC-16 pass serves the volume and the whole file
    Crc16 piece(0);
    piece.update(buf.get(), want);
    whole.append(piece.reg(), uint64_t{want});
    part.append(piece.reg(), uint64_t{want});
    whole32.update(buf.get(), want);
    done += want;
    if (done % set.volumeBytes == 0 || done == size) {
      set.volumeCrc16[static_cast<size_t>((done - 1) / set.volumeBytes)] = part.value();
      part = Crc16();
    }
    if (progress && !progress(done, size)) return {Status::Cancelled, 0};
  }
  set.crc16 = whole.value();
  set.crc32 = whole32.value();
  return {};
}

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
