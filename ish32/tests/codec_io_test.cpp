// Large texts: their output is written on a thread of the codec's own while
// the coding goes on. Order, completeness and write errors as with one thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <thread>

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

// Where one thread is asked for (or the process may run on one processor
// only), the encode reads and writes on the calling thread; else on threads
// of their own.
TEST(LargeTexts, OneThreadReadsAndWritesOnTheCallingThread) {
  const Bytes data = xorshift(79, kLarge);
  const char* was = getenv("ISH32_THREADS");
  const std::string keep = was ? was : "";
  for (const char* threads : {"1", "3"}) {
    setenv("ISH32_THREADS", threads, 1);
    EncodeParams p;
    p.coders = 1;  // the encode on the calling thread, not the one spread over threads
    std::set<std::thread::id> readers, writers;
    Encoder enc(
        [&](const uint8_t*, size_t) -> int {
          writers.insert(std::this_thread::get_id());
          return 0;
        },
        p);
    const Reader in = memReader(data);
    const HeaderName hn = makeHeaderName("big.bin");
    ASSERT_TRUE(enc.encode({hn.packed, hn.titleName, data.size(), vectorStamp()}, [&](uint8_t* b, size_t n) {
                     readers.insert(std::this_thread::get_id());
                     return in(b, n);
                   }).ok());
    const std::set<std::thread::id> caller{std::this_thread::get_id()};
    if (std::string(threads) == "1") {
      EXPECT_EQ(readers, caller);
      EXPECT_EQ(writers, caller);
    } else {
      EXPECT_EQ(readers.count(std::this_thread::get_id()), 0u);
      EXPECT_EQ(writers.count(std::this_thread::get_id()), 0u);
    }
  }
  if (was) setenv("ISH32_THREADS", keep.c_str(), 1);
  else unsetenv("ISH32_THREADS");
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

// Prose before and between texts is passed over many lines at a time: a text
// right after it, at any byte offset, quoted, with its opening title line,
// is found all the same.
TEST(ProseAround, TextsAfterProseAtEveryOffset) {
  const Bytes data = xorshift(81, 500);
  const Bytes text = encodeBytes(data, "memo.txt", EncodeParams{});
  std::vector<std::string> quoted;
  for (const auto& l : linesOf(text)) quoted.push_back("> " + l);
  const Bytes quotedText = joinLines(quoted);
  for (size_t pad = 0; pad < 40; ++pad) {
    Bytes mail;
    auto prose = [&](size_t lines) {
      for (size_t i = 0; i < lines; ++i) {
        const std::string l = std::string(pad + i % 7, 'x') + " some words, and more > quoted: words (here)\n";
        mail.insert(mail.end(), l.begin(), l.end());
      }
    };
    prose(300);
    mail.insert(mail.end(), text.begin(), text.end());
    prose(200);
    mail.insert(mail.end(), quotedText.begin(), quotedText.end());
    prose(100);
    const auto files = decodeBytes(mail);
    ASSERT_EQ(files.size(), 2u) << pad;
    for (const auto& f : files) {
      EXPECT_EQ(f.result.outcome, Outcome::Ok) << pad;
      EXPECT_TRUE(f.data == data) << pad;
      EXPECT_EQ(f.info.longName, "memo.txt") << pad;  // from the opening title line
    }
  }
}

// A board's log keeps a post on one line, its lines broken by <br>: a long
// line of prose before the first one is no reason to pass the line over
// (here it holds the opening title line, where the long name comes from).
TEST(ProseAround, TitleBehindABreakFarIntoALine) {
  const Bytes data = xorshift(82, 300);
  const Bytes text = encodeBytes(data, "post.bin", EncodeParams{});
  const auto lines = linesOf(text);
  Bytes mail;
  for (int i = 0; i < 50; ++i) {
    const std::string prose = "some words of prose, nothing more\n";
    mail.insert(mail.end(), prose.begin(), prose.end());
  }
  const std::string post =
      "posted by hanako on the board today, about the file of the meeting<br>" + lines[0] + "<br>thanks\n";
  mail.insert(mail.end(), post.begin(), post.end());
  for (size_t i = 1; i < lines.size(); ++i) {
    mail.insert(mail.end(), lines[i].begin(), lines[i].end());
    mail.push_back('\n');
  }
  const auto files = decodeBytes(mail);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].result.outcome, Outcome::Ok);
  EXPECT_EQ(files[0].info.longName, "post.bin");
  EXPECT_TRUE(files[0].data == data);
}

// A signature longer than the output buffer of a small text goes out whole.
TEST(LargeTexts, OpeningLineLongerThanTheBuffer) {
  EncodeParams p;
  p.signature = std::string(3u << 20, 'S');
  const Bytes data = xorshift(80, 100);
  const Bytes text = encodeBytes(data, "a.bin", p);
  const auto lines = linesOf(text);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find(p.signature + " >>>"), std::string::npos);
  const auto files = decodeBytes(text);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].data == data);
}

}  // namespace
}  // namespace ish32::test
