#include "spreadencode.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "iobuf.h"

namespace ish32 {
namespace {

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
// told on the calling thread, as items are read; an item is written only
// once its progress has been told and not stopped.
class Spread {
 public:
  Spread(const StreamSetup& setup, const Writer& writer, unsigned coders, unsigned itemBlocks, uint64_t size,
         const Reader& in, const Progress& progress, unsigned& counter);
  Result run(const std::string& opening, const Header& header);

 private:
  // The opening title line and the header lines; 0 or the writer's errno.
  int writeHead(const std::string& opening, const Header& header);
  // What a coding thread does: items self, self + n, ... in their turns.
  void code(unsigned self);
  // The turns of item i, false once the encode stops: its read (into data)...
  bool read(uint64_t i, uint8_t* data, size_t want);
  // ...and its write, at the text's offset it is given.
  bool awaitWrite(uint64_t i, uint64_t& offset);
  bool write(uint64_t i, Piece& piece, uint64_t offset);
  // An item's records into its piece; the register of its bytes from zero.
  uint16_t codeItem(uint64_t i, const uint8_t* data, size_t want, Piece& piece);
  // The last item: the file's tail, its CRC (everything before is in
  // fileCrc_ now) and the padding, and the closing title line.
  void codeLast(uint64_t i, uint8_t* data, size_t want, Piece& piece);
  // The progress of the items read, told until every item is written or
  // the encode stops.
  void tellProgress();
  // Stops the encode with r (the first error stays); under the lock.
  void fail(Result r);
  uint64_t blocksOf(uint64_t i) const { return firstBlock_[i + 1] - firstBlock_[i]; }  // of an item but the last

  const StreamSetup& setup_;
  const ModeParams& m_;
  const Writer& writer_;
  const Reader& in_;
  const Progress& progress_;
  unsigned& counter_;
  const uint64_t size_;
  const uint64_t blockBytes_;
  const std::vector<uint64_t> firstBlock_;
  const uint64_t items_;
  const size_t titleLen_;  // the most a title line takes
  size_t inSize_ = 0, pieceCap_ = 0;
  unsigned n_;  // the coding threads
  std::vector<unsigned> starts_;  // where each item's counter starts

  std::mutex mu_;
  std::condition_variable cv_;
  // under mu_
  uint64_t written_ = 0;  // bytes of the text
  uint64_t read_ = 0;     // items read; the next one is read by its coder
  uint64_t told_ = 0;     // items whose progress was told (and not stopped)
  uint64_t done_ = 0;     // items written; the next one is written by its coder
  bool stop_ = false;     // an error, a stop, or the end
  Result result_;         // the first error
  std::exception_ptr failure_;
  // over the items written: of the coder whose turn it is to write
  Crc16 fileCrc_;
};

Spread::Spread(const StreamSetup& setup, const Writer& writer, unsigned coders, unsigned itemBlocks, uint64_t size,
               const Reader& in, const Progress& progress, unsigned& counter)
    : setup_(setup), m_(setup.m), writer_(writer), in_(in), progress_(progress), counter_(counter), size_(size),
      blockBytes_(uint64_t{m_.P} * m_.P), firstBlock_(workItems(size, m_.P, itemBlocks)), items_(firstBlock_.size()),
      titleLen_(setup.titleHead.size() + 24 + setup.titleTail.size()),
      // no more threads than items to give them
      n_(static_cast<unsigned>(std::min<uint64_t>(coders, items_))) {
  // the last item holds less than a block of the file, its CRC and the padding
  const uint64_t most = std::max<uint64_t>(itemBlocks, 2);
  inSize_ = static_cast<size_t>(kPage + most * blockBytes_ + kPayloadCopy);
  // the most an item gives, and the closing title line
  const uint64_t lines = most * (m_.P + 2);
  const unsigned T = setup.T;
  const uint64_t titles = T == 0 ? 0 : (T == 1 ? lines : lines / (T - 1)) + 2;
  pieceCap_ = static_cast<size_t>(lines * (kMaxLine + 1) + titles * titleLen_ + kLineBuf + 1);
}

int Spread::writeHead(const std::string& opening, const Header& header) {
  Piece head(opening.size() + 3 * (kLineBuf + 1 + titleLen_) + kLineBuf + 1);
  Lines<Piece> lines(setup_, head, counter_);
  putHead(head, lines, opening, header);
  if (const int e = writer_(head.placedFor(0), head.size())) return e;
  written_ = head.size();
  return 0;
}

Result Spread::run(const std::string& opening, const Header& header) {
  if (const int e = writeHead(opening, header)) return {writeStatusFromErrno(e), e};
  starts_.resize(static_cast<size_t>(items_));
  starts_[0] = counter_;
  for (uint64_t i = 1; i < items_; ++i)
    starts_[i] = counterAfter(starts_[i - 1], blocksOf(i - 1) * (m_.P + 2), setup_.T);
  {
    // every thread made is stopped and joined, whatever happens here
    struct Threads {
      Spread& s;
      std::vector<std::thread> t;
      ~Threads() {
        {
          std::lock_guard<std::mutex> l(s.mu_);
          s.stop_ = true;
        }
        s.cv_.notify_all();
        for (auto& x : t) x.join();
      }
    } threads{*this, {}};
    threads.t.reserve(n_);
    for (unsigned k = 0; k < n_; ++k)
      threads.t.emplace_back([this, k] {
        try {
          code(k);
        } catch (...) {
          std::lock_guard<std::mutex> l(mu_);
          if (!failure_) failure_ = std::current_exception();
          fail({});
        }
      });
    tellProgress();
  }
  if (failure_) std::rethrow_exception(failure_);
  return result_;
}

void Spread::tellProgress() {
  std::unique_lock<std::mutex> l(mu_);
  if (!progress_) told_ = items_;
  cv_.notify_all();
  while (!stop_ && done_ < items_) {
    cv_.wait(l, [&] { return read_ > told_ || stop_ || done_ == items_; });
    while (!stop_ && told_ < read_) {
      const uint64_t bytes = told_ + 1 < items_ ? firstBlock_[told_ + 1] * blockBytes_ : size_;
      l.unlock();
      const bool go = progress_(bytes, size_);
      l.lock();
      if (!go) {
        fail({Status::Cancelled, 0});
        break;
      }
      ++told_;
      cv_.notify_all();
    }
  }
}

void Spread::code(unsigned self) {
  PageBuffer inBuf = makePageBuffer(inSize_);
  Piece piece(pieceCap_);
  for (uint64_t i = self; i < items_; i += n_) {
    const bool last = i + 1 == items_;
    const uint64_t at = firstBlock_[i] * blockBytes_;
    const size_t want = static_cast<size_t>(last ? size_ - at : blocksOf(i) * blockBytes_);
    uint8_t* const data = inBuf.get() + pageOffset(at);
    if (!read(i, data, want)) return;
    piece.clear();
    const uint16_t reg = last ? 0 : codeItem(i, data, want, piece);
    uint64_t offset;
    if (!awaitWrite(i, offset)) return;
    if (last) codeLast(i, data, want, piece);
    else fileCrc_.append(reg, want);
    if (!write(i, piece, offset)) return;
  }
}

bool Spread::read(uint64_t i, uint8_t* data, size_t want) {
  {
    std::unique_lock<std::mutex> l(mu_);
    cv_.wait(l, [&] { return read_ == i || stop_; });
    if (stop_) return false;
  }
  const long r = readFull(in_, data, want);
  std::lock_guard<std::mutex> l(mu_);
  if (r < 0) {
    fail({Status::ReadError, static_cast<int>(-r)});
    return false;
  }
  read_ = i + 1;
  cv_.notify_all();
  return true;
}

bool Spread::awaitWrite(uint64_t i, uint64_t& offset) {
  std::unique_lock<std::mutex> l(mu_);
  cv_.wait(l, [&] { return (done_ == i && told_ > i) || stop_; });
  if (stop_) return false;
  offset = written_;
  return true;
}

bool Spread::write(uint64_t i, Piece& piece, uint64_t offset) {
  const int e = writer_(piece.placedFor(offset), piece.size());
  std::lock_guard<std::mutex> l(mu_);
  if (e) {
    fail({writeStatusFromErrno(e), e});
    return false;
  }
  written_ += piece.size();
  done_ = i + 1;
  cv_.notify_all();
  return true;
}

uint16_t Spread::codeItem(uint64_t i, const uint8_t* data, size_t want, Piece& piece) {
  unsigned c = starts_[i];
  Lines<Piece> lines(setup_, piece, c);
  DataCoder<Piece> coder(setup_, lines, firstBlock_[i] * m_.P);
  Crc16 crc(0);
  coder.code(data, want / m_.P, &crc);
  return crc.reg();
}

void Spread::codeLast(uint64_t i, uint8_t* data, size_t want, Piece& piece) {
  fileCrc_.update(data, want);
  const uint16_t c = fileCrc_.value();
  const uint8_t crcBytes[2] = {static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
  unsigned crcDone = 0;
  const size_t have = closeStream(data, want, want + 2, crcBytes, crcDone, m_.P);
  unsigned ct = starts_[i];
  Lines<Piece> lines(setup_, piece, ct);
  DataCoder<Piece> coder(setup_, lines, firstBlock_[i] * m_.P);
  coder.code(data, have / m_.P, nullptr);
  lines.close();
  counter_ = ct;
}

void Spread::fail(Result r) {
  if (result_.ok()) result_ = r;
  stop_ = true;
  cv_.notify_all();
}

}  // namespace

Result encodeSpread(const StreamSetup& setup, const Writer& writer, unsigned coders, unsigned itemBlocks,
                    uint64_t size, const std::string& opening, const Header& header, const Reader& in,
                    const Progress& progress, unsigned& counter) {
  return Spread(setup, writer, coders, itemBlocks, size, in, progress, counter).run(opening, header);
}

}  // namespace ish32
