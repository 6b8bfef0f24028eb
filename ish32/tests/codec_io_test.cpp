// Large texts: their output is written on a thread of the codec's own while
// the coding goes on. Order, completeness and write errors as with one thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

#include "codec_test_support.h"
#include "coding.h"

namespace ish32::test {
namespace {

constexpr size_t kLarge = 5u << 20;  // several output buffers

TEST(LargeTexts, RoundTripInOrder) {
  const Bytes data = xorshift(77, kLarge);
  for (Coding c : {Coding::Jis7, Coding::NonKana}) {
    EncodeParams p;
    p.coding = c;
    Bytes text;
    unsigned calls = 0;
    Encoder enc(
        [&](const uint8_t* d, size_t n) -> int {
          ++calls;
          text.insert(text.end(), d, d + n);
          return 0;
        },
        p);
    const HeaderName hn = makeHeaderName("big.bin");
    ASSERT_TRUE(enc.encode({hn.packed, hn.titleName, data.size(), vectorStamp()}, memReader(data)).ok());
    EXPECT_GT(calls, 2u);
    // every line whole and in its place
    const auto lines = linesOf(text);
    const ModeParams& m = modeParams(c);
    ASSERT_GT(lines.size(), 1000u);
    for (size_t i = 4; i + 1 < lines.size(); ++i) {
      if (lines[i].rfind("---", 0) != 0) {
        ASSERT_EQ(lines[i].size(), m.lineChars) << i;
      }
    }
    Result status;
    const auto files = decodeBytes(text, &status);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].result.outcome, Outcome::Ok);
    EXPECT_TRUE(files[0].data == data);
  }
}

TEST(LargeTexts, WriterFailureEndsTheEncode) {
  const Bytes data = xorshift(78, kLarge);
  std::atomic<unsigned> calls{0}, afterFailure{0};
  std::atomic<bool> failed{false};
  Encoder enc(
      [&](const uint8_t*, size_t) -> int {
        if (failed) ++afterFailure;
        if (++calls == 2) {
          failed = true;
          return ENOSPC;
        }
        return 0;
      },
      EncodeParams{});
  const HeaderName hn = makeHeaderName("big.bin");
  const Result r = enc.encode({hn.packed, hn.titleName, data.size(), vectorStamp()}, memReader(data));
  EXPECT_EQ(r.status, Status::DiskFull);
  EXPECT_EQ(r.sysErrno, ENOSPC);
  EXPECT_EQ(afterFailure.load(), 0u);
}

class FailingHandler : public DecodeHandler {
 public:
  unsigned calls = 0, afterFailure = 0;
  size_t bytes = 0;
  FileResult result;
  bool begin(const FileInfo&) override { return true; }
  int write(const uint8_t*, size_t n) override {
    if (calls >= 2) ++afterFailure;
    bytes += n;
    return ++calls == 2 ? EIO : 0;
  }
  void end(const FileInfo&, const FileResult& r) override { result = r; }
};

TEST(LargeTexts, HandlerWriteFailureEndsTheFile) {
  const Bytes data = xorshift(79, kLarge);
  const Bytes text = encodeBytes(data, "big.bin", EncodeParams{});
  ASSERT_FALSE(text.empty());
  FailingHandler h;
  decodeStream(memReader(text), text.size(), h);
  EXPECT_EQ(h.result.outcome, Outcome::WriteFailed);
  EXPECT_EQ(h.result.sysErrno, EIO);
  EXPECT_EQ(h.afterFailure, 0u);
  // and a handler that takes everything gets the file whole, in order
  const auto files = decodeBytes(text);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].data == data);
}

}  // namespace
}  // namespace ish32::test
