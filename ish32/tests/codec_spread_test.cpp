// An input coded on several threads, in work items of whole blocks: the same
// text byte for byte as on one thread, and the same errors, stops and progress.
// Items of one or two blocks spread even small inputs here.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <new>
#include <set>
#include <thread>

#include "codec_test_support.h"
#include "coding.h"
#include "spreadencode.h"

namespace ish32::test {
namespace {

// Encodes the same data on one thread and on several, and compares the texts byte for byte.
// workItems splits an input into runs of whole blocks; the calling thread writes the head, and the
// coder threads then write one piece an item, in item order. The tests derive from this the number
// of writes, the thread behind each, and the progress values. The later ones make a writer, a
// reader or the progress callback break off and check that the error comes back and that no write
// follows a failed one.
const Coding kCodings[] = {Coding::Jis7, Coding::Jis8, Coding::ShiftJis, Coding::NonKana};

// Works on its own copy, so one set of parameters can serve for both the single-threaded and the
// threaded run.
EncodeParams spread(EncodeParams p, unsigned coders, unsigned blocks) {
  p.coders = coders;
  p.itemBlocks = blocks;
  return p;
}

// Sizes around the record, block and item edges (items of `blocks` blocks),
// and over more items than there are threads.
std::vector<uint64_t> edgeSizes(unsigned P, unsigned blocks) {
  // Widened before multiplying, so the product is formed in 64 bits. With P = 60 and two blocks an
  // item holds 7200 bytes.
  const uint64_t item = uint64_t{blocks} * P * P;
  // P * P - 2 is the most that one block holds, because two more bytes are coded after the data.
  std::set<uint64_t> s = {0, 1, P - 1, P, P + 1, uint64_t{P} * P - 2, uint64_t{P} * P};
  // Seven items are more than the three threads used, so the threads have to come round again.
  for (uint64_t k : {uint64_t{1}, uint64_t{2}, uint64_t{7}})
    for (int d = -3; d <= 1; ++d) s.insert(k * item + d);
  // Ends in the middle of an item, away from the edges tried above.
  s.insert(3 * item + item / 2);
  return {s.begin(), s.end()};
}

struct Text {
  Bytes bytes;
  Result result;
  unsigned writes = 0;
  std::vector<std::thread::id> writers;  // of each write
};

Text encodeWith(const Bytes& data, const EncodeParams& p, unsigned files = 1) {
  Text t;
  // Pieces are written by the coder threads, so the lock guards the fields of t. They are read
  // without it only after encode has returned.
  std::mutex m;
  Encoder enc(
      [&](const uint8_t* d, size_t n) -> int {
        std::lock_guard<std::mutex> l(m);
        ++t.writes;
        t.writers.push_back(std::this_thread::get_id());
        t.bytes.insert(t.bytes.end(), d, d + n);
        return 0;
      },
      p);
  const HeaderName hn = makeHeaderName("spread.bin");
  // One Encoder codes all the files, which lets the line counter run on from one to the next. A
  // failure ends the loop and stays in t.result.
  for (unsigned i = 0; i < files && t.result.ok(); ++i)
    t.result = enc.encode({hn.packed, hn.titleName, data.size(), vectorStamp()}, memReader(data));
  return t;
}

TEST(SpreadEncode, SameTextAsOneThreadAtEveryEdge) {
  struct Layout {
    unsigned interval;
    bool escape;
  };
  const Layout layouts[] = {{0, false}, {1, false}, {2, true}, {50, false}, {7, false}};
  for (Coding c : kCodings) {
    const unsigned P = modeParams(c).P;
    for (unsigned blocks : {1u, 2u, 4u}) {
      for (uint64_t size : edgeSizes(P, blocks)) {
        const Bytes data = xorshift(static_cast<uint32_t>(size * 2654435761u + P), size);
        for (const Layout& l : layouts) {
          SCOPED_TRACE(testing::Message() << "coding " << static_cast<int>(c) << " size " << size << " blocks "
                                          << blocks << " interval " << l.interval);
          EncodeParams p;
          p.coding = c;
          p.titleInterval = l.interval;
          p.escape = l.escape;
          // The single-threaded text is the reference for the comparison below.
          const Text one = encodeWith(data, spread(p, 1, 0));
          const Text three = encodeWith(data, spread(p, 3, blocks));
          ASSERT_TRUE(one.result.ok());
          ASSERT_TRUE(three.result.ok());
          EXPECT_TRUE(three.bytes == one.bytes);
          // the head from here, then one piece an item, each from the thread
          // that coded it: the items taken by the three in turn
          const uint64_t items = workItems(size, P, blocks).size();
          // Asserted, because the indexing below needs the head's entry and one entry for each
          // item.
          ASSERT_EQ(three.writes, items + 1);
          EXPECT_EQ(three.writers[0], std::this_thread::get_id());
          const std::set<std::thread::id> coders(three.writers.begin() + 1, three.writers.end());
          // With fewer items than threads, just as many threads as items get to write.
          EXPECT_EQ(coders.size(), std::min<uint64_t>(3, items));
          EXPECT_EQ(coders.count(std::this_thread::get_id()), 0u);
          // Entry 0 is the head, so the items start at 1 and the first repeat is entry 4, which
          // must match entry 1.
          for (size_t k = 4; k < three.writers.size(); ++k) EXPECT_EQ(three.writers[k], three.writers[k - 3]);
        }
      }
    }
  }
}

TEST(SpreadEncode, WorkItemsAreWholeBlocksSmallFirstAndTheEndLast) {
  struct Case {
    uint64_t size;
    unsigned P, blocks;
    // The index of the first block of each item. The steps are an eighth, a quarter and a half of
    // the full item, rounded down but at least 1, then full items. For 8 blocks that is 1, 2, 4,
    // 8, giving 0, 1, 3, 7, 15; for 214 it is 26 and 53, giving 0, 26, 79, and then the end at
    // 100.
    std::vector<uint64_t> first;
  };
  const Case cases[] = {
      {0, 60, 8, {0}},
      {3599, 60, 8, {0}},
      {3600, 60, 8, {0, 1}},  // the CRC in a block of its own
      {7 * 3600 + 5, 60, 8, {0, 1, 3, 7}},
      {40 * 3600 - 1, 60, 8, {0, 1, 3, 7, 15, 23, 31, 39}},
      {5 * 4356, 66, 1, {0, 1, 2, 3, 4, 5}},
      {100 * 4900 + 4899, 70, 214, {0, 26, 79, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(workItems(c.size, c.P, c.blocks), c.first);
  }
  // a large file: items of the full size but the first three and the one cut by the end
  const std::vector<uint64_t> big = workItems(uint64_t{1} << 30, 66, 240);
  ASSERT_GT(big.size(), 5u);
  // The last item starts at size / (P * P), here block 246497, whatever the step before it.
  EXPECT_EQ(big.back(), (uint64_t{1} << 30) / 4356);
  // Starts at 4 because the three smaller items lie between entries 0 and 3. Writing k + 2 <
  // size() avoids an unsigned subtraction.
  for (size_t k = 4; k + 2 < big.size(); ++k) EXPECT_EQ(big[k] - big[k - 1], 240u);
  EXPECT_LE(big[big.size() - 1] - big[big.size() - 2], 240u);
}

TEST(SpreadEncode, CarriedLineCounterRunsOnAcrossFiles) {
  const Bytes data = xorshift(3, 5 * 4356 + 17);
  EncodeParams p;
  p.coding = Coding::NonKana;
  // A short interval makes the position of the title lines in the second and third file depend on
  // the count carried over, so a wrong start count in any item changes the text.
  p.titleInterval = 3;
  p.carryLineCounter = true;
  const Text one = encodeWith(data, spread(p, 1, 0), 3);
  const Text two = encodeWith(data, spread(p, 2, 1), 3);
  ASSERT_TRUE(one.result.ok());
  ASSERT_TRUE(two.result.ok());
  EXPECT_TRUE(two.bytes == one.bytes);
  const auto files = decodeBytes(two.bytes);
  ASSERT_EQ(files.size(), 3u);
  for (const auto& f : files) EXPECT_TRUE(f.data == data);
}

TEST(SpreadEncode, ProgressInOrderOnTheCallingThreadAndAStopEndsIt) {
  const unsigned item = 4356;  // one block of non-kana
  // Nine full items and one of 100 bytes, ten in all.
  const Bytes data = xorshift(4, 9 * item + 100);
  EncodeParams p = spread(EncodeParams{}, 3, 1);
  p.coding = Coding::NonKana;
  // 0 never matches, as seen already holds an entry when it is compared, so that round runs to the
  // end.
  for (unsigned stopAt : {0u, 1u, 2u, 5u, 10u}) {
    SCOPED_TRACE(stopAt);
    std::vector<uint64_t> seen;
    bool elsewhere = false;
    const auto caller = std::this_thread::get_id();
    // Atomic because the coder threads call the writer. seen and elsewhere need no such care as
    // long as progress stays on the calling thread, which is checked below.
    std::atomic<unsigned> writes{0};
    Encoder enc([&](const uint8_t*, size_t) -> int { return ++writes, 0; }, p);
    const HeaderName hn = makeHeaderName("stop.bin");
    const Result r = enc.encode({hn.packed, hn.titleName, data.size(), vectorStamp()}, memReader(data),
                                [&](uint64_t done, uint64_t total) {
                                  elsewhere |= std::this_thread::get_id() != caller;
                                  EXPECT_EQ(total, data.size());
                                  seen.push_back(done);
                                  // Returning false asks the encoder to stop.
                                  return seen.size() != stopAt;
                                });
    EXPECT_FALSE(elsewhere);
    // at the end of each item
    std::vector<uint64_t> expected;
    const std::vector<uint64_t> first = workItems(data.size(), 66, 1);
    // An item ends where the next begins, so the values are 4356, 8712 and so on up to 39204, and
    // then the full size 39304.
    for (size_t k = 1; k < first.size(); ++k) expected.push_back(first[k] * item);
    expected.push_back(data.size());
    ASSERT_EQ(expected.size(), 10u);
    if (stopAt) {
      EXPECT_EQ(r.status, Status::Cancelled);
      // The call that asks for the stop is itself recorded, so stopAt values remain. Stopping at 5
      // leaves at most five writes: the head and four items.
      expected.resize(stopAt);
      // nothing of the item read last, nor of any after it
      EXPECT_LE(writes.load(), stopAt);
    } else {
      EXPECT_TRUE(r.ok());
      // The head and ten items make eleven writes.
      EXPECT_EQ(writes.load(), expected.size() + 1);
    }
    EXPECT_EQ(seen, expected);
  }
}

TEST(SpreadEncode, WriteFailureAnywhereIsReportedAndNothingIsWrittenAfterIt) {
  const Bytes data = xorshift(5, 12 * 3600 + 5);
  const uint64_t pieces = 12 + 1 + 1;  // the head and 13 items
  struct Case {
    // Counts write calls from 1, the head being the first.
    unsigned failAt;
    int err;
    Status status;
  };
  // Covers the head, the first item, one in the middle and the last two pieces. Running out of
  // space, quota or file size all map to DiskFull; a plain I/O error does not.
  const Case cases[] = {{1, ENOSPC, Status::DiskFull}, {2, EDQUOT, Status::DiskFull}, {6, EIO, Status::WriteError},
                        {pieces - 1, EFBIG, Status::DiskFull}, {pieces, ENOSPC, Status::DiskFull}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failAt);
    std::atomic<unsigned> calls{0}, after{0};
    Encoder enc(
        [&](const uint8_t*, size_t) -> int {
          // Increment and read are one atomic step, so each call gets a number of its own.
          const unsigned k = ++calls;
          if (k > c.failAt) ++after;
          return k == c.failAt ? c.err : 0;
        },
        spread(EncodeParams{}, 4, 1));
    const HeaderName hn = makeHeaderName("full.bin");
    const Result r = enc.encode({hn.packed, hn.titleName, data.size(), vectorStamp()}, memReader(data));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.sysErrno, c.err);
    EXPECT_EQ(after.load(), 0u);
  }
}

TEST(SpreadEncode, ReadFailureOrShortFileAnywhereIsAReadError) {
  const uint64_t item = 2 * 3600;
  const Bytes data = xorshift(6, 6 * item + 11);
  // Bytes delivered before the reader gives out: none, part of a block, whole blocks, one byte
  // beyond whole blocks, and all but the last five.
  for (uint64_t at : {uint64_t{0}, item / 2, item, 3 * item + 1, data.size() - 5}) {
    for (bool shortFile : {false, true}) {
      SCOPED_TRACE(testing::Message() << "at " << at << (shortFile ? " short" : " failing"));
      // Shared, so that copies of the reader keep a single position.
      auto pos = std::make_shared<uint64_t>(0);
      const Reader in = [&, pos](uint8_t* buf, size_t n) -> long {
        if (*pos >= at) return shortFile ? 0 : -EIO;
        // Hands over what is left before the break, so the failure shows up on a later call.
        const size_t k = static_cast<size_t>(std::min<uint64_t>(n, at - *pos));
        std::memcpy(buf, data.data() + *pos, k);
        *pos += k;
        return static_cast<long>(k);
      };
      Bytes out;
      Encoder enc(memWriter(out), spread(EncodeParams{}, 3, 2));
      const HeaderName hn = makeHeaderName("gone.bin");
      const Result r = enc.encode({hn.packed, hn.titleName, data.size(), vectorStamp()}, in);
      EXPECT_EQ(r.status, Status::ReadError);
      // A short file has no errno of its own and is reported as EIO too.
      EXPECT_EQ(r.sysErrno, EIO);
    }
  }
}

TEST(SpreadEncode, AThrowingReaderOrWriterComesBackToTheCaller) {
  const Bytes data = xorshift(7, 8 * 3600 + 3);
  const HeaderName hn = makeHeaderName("thrown.bin");
  const EncodeSource src{hn.packed, hn.titleName, data.size(), vectorStamp()};
  // Write 1 is the head on the calling thread, so both values hit a coder thread and the exception
  // has to cross to the caller.
  for (unsigned at : {2u, 5u}) {
    SCOPED_TRACE(at);
    std::atomic<unsigned> writes{0};
    Encoder w(
        [&](const uint8_t*, size_t) -> int {
          if (++writes == at) throw std::bad_alloc();
          return 0;
        },
        spread(EncodeParams{}, 3, 1));
    EXPECT_THROW(w.encode(src, memReader(data)), std::bad_alloc);
    EXPECT_EQ(writes.load(), at);  // nothing written after it
    std::atomic<unsigned> reads{0};
    const Reader inner = memReader(data);
    Bytes out;
    Encoder r(memWriter(out), spread(EncodeParams{}, 3, 1));
    EXPECT_THROW(r.encode(src,
                          [&](uint8_t* buf, size_t n) -> long {
                            if (++reads == at) throw std::bad_alloc();
                            return inner(buf, n);
                          }),
                 std::bad_alloc);
    // No read may follow the one that threw.
    EXPECT_EQ(reads.load(), at);
  }
}

}  // namespace
}  // namespace ish32::test
