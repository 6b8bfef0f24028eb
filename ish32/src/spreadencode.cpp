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

}  // namespace ish32
