// Reading ahead on worker threads (the input's record lines decoded there)
// changes nothing: the scanner finds the same items, the decoder restores
// the same files with the same outcomes, on every input and every error.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "codec_test_support.h"
#include "coding.h"
#include "scanner.h"

namespace ish32::test {
namespace {

struct Scan {
  std::string log;
  const ModeParams* firstMode = nullptr;  // of the first header
  uint64_t ahead = 0;                     // records decoded ahead
};

// What a scan finds, item by item, with the input consumed at each. The
// scan follows the mode of the last header, and once it has as many records
// as the header's file needs, looks for the next header alone, as the
// decoder does after a file.
// With `lazy`, the workers start at the first header.
// With `at`, the workers read their pieces at their places through it.
Scan scan(const Bytes& text, unsigned workers, size_t piece = ReadAhead::kPiece, const ModeParams* expected = nullptr,
          bool lazy = false, PosReader at = {}, Reader in = {}) {
  Scanner sc(in ? std::move(in) : memReader(text), {workers, !lazy}, piece, expected, std::move(at));
  Scan s;
  const ModeParams* mode = nullptr;
  std::ostringstream log;
  for (uint64_t left = 0;;) {
    const Scanner::Kind k = sc.next(left ? mode : nullptr);
    log << static_cast<int>(k) << '@' << sc.consumed();
    if (k == Scanner::Kind::End) break;
    if (k == Scanner::Kind::Header) {
      mode = sc.header().mode;
      if (!s.firstMode) s.firstMode = mode;
      const uint64_t data = dataRecordCount(sc.header().size, mode->P);
      left = data + 2 * blockCount(data, mode->P);
      sc.textBegins(*mode, uint64_t{1} << 30);
      log << ' ' << std::string(reinterpret_cast<const char*>(sc.headerRecord()), sc.headerLen());
    } else if (k == Scanner::Kind::Record) {
      --left;
      const uint8_t* r = sc.record();
      log << " #" << sc.recordNumber() << ' ' << sc.recordPayloadCrc() << ' '
          << std::string(reinterpret_cast<const char*>(r), mode->L);
    }
    log << '\n';
  }
  log << "error " << sc.readError();
  s.log = log.str();
  s.ahead = sc.decodedAhead();
  return s;
}

Bytes encoded(Coding c, size_t size, uint32_t seed, unsigned titles = 50) {
  EncodeParams p;
  p.coding = c;
  p.titleInterval = titles;
  return encodeBytes(xorshift(seed, size), "f.bin", p);
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

std::vector<std::string> withLines(const Bytes& text, const std::function<void(std::vector<std::string>&)>& f) {
  auto lines = linesOf(text);
  f(lines);
  return lines;
}

// Clean texts of every coding, damaged ones, other forms, and several texts
// (of other modes) in one input.
std::vector<std::pair<std::string, Bytes>> inputs() {
  std::vector<std::pair<std::string, Bytes>> in;
  const Coding codings[] = {Coding::Jis7, Coding::Jis8, Coding::ShiftJis, Coding::NonKana};
  for (const Coding c : codings) {
    const std::string name = std::to_string(static_cast<int>(c));
    const Bytes t = encoded(c, 30000, 7 + static_cast<uint32_t>(c));
    in.emplace_back("clean " + name, t);
    in.emplace_back("lost lines " + name, joinLines(withLines(t, [](auto& l) {
                      l.erase(l.begin() + 9);
                      l.erase(l.begin() + 200);
                    })));
    in.emplace_back("swapped lines " + name, joinLines(withLines(t, [](auto& l) { std::swap(l[20], l[21]); })));
    in.emplace_back("garbled lines " + name, joinLines(withLines(t, [](auto& l) {
                      l[30][5] = l[30][5] == 'A' ? 'B' : 'A';
                      l[31].back() = l[31].back() == '0' ? '1' : '0';
                    })));
    in.emplace_back("crlf " + name, joinLines(linesOf(t), "\r\n"));
    in.emplace_back("quoted " + name, joinLines(withLines(t, [](auto& l) {
                      for (auto& s : l) s = "> " + s;
                    })));
    in.emplace_back("broken at 40 " + name, joinLines(withLines(t, [](auto& l) {
                      std::vector<std::string> out;
                      for (const auto& s : l)
                        for (size_t i = 0; i < s.size(); i += 40) out.push_back(s.substr(i, 40));
                      l = out;
                    })));
  }
  // one text after another, each of another mode
  in.emplace_back("modes in turn", concat({encoded(Coding::Jis7, 9000, 1), encoded(Coding::NonKana, 12000, 2),
                                           encoded(Coding::ShiftJis, 5000, 3), encoded(Coding::NonKana, 7000, 4)}));
  // a text cut short, a header of another mode on the next line
  const auto cut = linesOf(encoded(Coding::NonKana, 20000, 5, 0));
  in.emplace_back("header of another mode after a text",
                  concat({joinLines({cut.begin(), cut.begin() + 120}), encoded(Coding::Jis8, 20000, 6, 0)}));
  for (const char* dir : {"encoded", "damaged"}) {
    const std::string d = vectorsDir() + "/" + dir;
    if (DIR* dp = opendir(d.c_str())) {
      while (const dirent* e = readdir(dp))
        if (e->d_name[0] != '.' && !std::string_view(e->d_name).ends_with("stderr.txt")) in.emplace_back(std::string(dir) + "/" + e->d_name, readFile(d + "/" + e->d_name));
      closedir(dp);
    }
  }
  return in;
}

// Texts long enough that the workers decode most of their lines (they know
// the mode only once the decoder has found the header), damaged there.
std::vector<std::pair<std::string, Bytes>> longInputs() {
  std::vector<std::pair<std::string, Bytes>> in;
  for (const Coding c : {Coding::Jis7, Coding::Jis8, Coding::ShiftJis, Coding::NonKana}) {
    const std::string name = std::to_string(static_cast<int>(c));
    const Bytes t = encoded(c, 1 << 20, 21 + static_cast<uint32_t>(c));
    in.emplace_back("clean " + name, t);
    in.emplace_back("damaged " + name, joinLines(withLines(t, [](auto& l) {
                      const size_t n = l.size();
                      l[n * 6 / 10][3] ^= 1;             // garbled
                      std::swap(l[n * 7 / 10], l[n * 7 / 10 + 1]);
                      l.erase(l.begin() + static_cast<long>(n * 8 / 10));  // lost
                      l[n * 9 / 10] = "> " + l[n * 9 / 10];  // another form
                    })));
  }
  in.emplace_back("modes in turn", concat({encoded(Coding::NonKana, 600000, 31), encoded(Coding::Jis7, 600000, 32)}));
  return in;
}

TEST(ReadAhead, ScannerFindsTheSameItemsInEveryInput) {
  const auto in = inputs();
  ASSERT_GT(in.size(), 60u);  // the vectors are there
  for (const auto& [name, text] : in) {
    const Scan today = scan(text, 0);
    ASSERT_TRUE(today.firstMode) << name;
    size_t records = 0;
    for (size_t at = 0; (at = today.log.find("\n2@", at)) != std::string::npos; ++at) ++records;
    // lines across pieces, many pieces to a read, one piece
    for (const size_t piece : {997, 65536})
      for (const unsigned workers : {1u, 3u}) {
        const Scan ahead = scan(text, workers, piece, today.firstMode);
        EXPECT_EQ(ahead.log, today.log) << name << " " << piece;
        // most records of a clean text come from the workers (not those
        // across two pieces)
        if (name.starts_with("clean")) {
          EXPECT_GT(ahead.ahead, records * 8 / 10) << name;
        }
        EXPECT_LE(ahead.ahead, records);
      }
  }
  // The workers start after the first read, from where it ended.
  for (const auto& [name, text] : longInputs()) {
    const Scan today = scan(text, 0);
    const Scan ahead = scan(text, 2, ReadAhead::kPiece, nullptr, true);
    EXPECT_EQ(ahead.log, today.log) << name;
    if (name.starts_with("clean")) {
      EXPECT_GT(ahead.ahead, 0u) << name;
    }
  }
}

// The text read at any place; `late` holds up every read made off the
// thread that made the reader (the workers' reads) for that long.
PosReader memPosReader(const Bytes& b, std::chrono::microseconds late = {}) {
  const std::thread::id caller = std::this_thread::get_id();
  return [&b, late, caller](uint8_t* buf, size_t n, uint64_t at) -> long {
    if (late.count() && std::this_thread::get_id() != caller) std::this_thread::sleep_for(late);
    if (at >= b.size()) return 0;
    const size_t k = std::min<size_t>(n, b.size() - at);
    std::memcpy(buf, b.data() + at, k);
    return static_cast<long>(k);
  };
}

TEST(ReadAhead, PiecesReadAtTheirPlacesGiveTheSameItems) {
  for (const auto& [name, text] : inputs()) {
    const Scan today = scan(text, 0);
    size_t records = 0;
    for (size_t at = 0; (at = today.log.find("\n2@", at)) != std::string::npos; ++at) ++records;
    for (const size_t piece : {997, 65536}) {
      // the workers read side by side; then so late that the caller reads
      // most pieces for itself, between pieces the workers decoded
      const Scan side = scan(text, 3, piece, today.firstMode, false, memPosReader(text));
      EXPECT_EQ(side.log, today.log) << name << " " << piece;
      EXPECT_LE(side.ahead, records);
      const Scan late = scan(text, 2, piece, today.firstMode, false, memPosReader(text, std::chrono::milliseconds(2)));
      EXPECT_EQ(late.log, today.log) << name << " " << piece;
      if (name.starts_with("clean") && piece == 997) {
        EXPECT_LT(late.ahead, records) << name;
      }
    }
  }
  // started after the first read, from where it ended
  for (const auto& [name, text] : longInputs()) {
    const Scan today = scan(text, 0);
    EXPECT_EQ(scan(text, 2, ReadAhead::kPiece, nullptr, true, memPosReader(text)).log, today.log) << name;
  }
}

// Only the processors no other task runs on now are counted for workers.
TEST(ReadAhead, SpareProcessorsAreThoseNothingElseRunsOn) {
  const struct {
    unsigned usable, online;
    const char* line;
    unsigned spare;
  } cases[] = {
      {15, 15, "0.05 0.71 2.47 1/312 25007\n", 15},  // only the caller runs
      {15, 15, "15.9 15.2 9.0 16/330 25010\n", 0},   // a busy loop on every one
      {15, 15, "9.0 9.0 9.0 12/330 25010\n", 4},
      {4, 15, "0.10 0.10 0.10 3/200 100\n", 4},      // pinned to four: no more than those
      {4, 15, "14.0 14.0 14.0 14/200 100\n", 2},
      {15, 15, "30.0 30.0 30.0 40/400 100\n", 0},
      {8, 8, "", 8},                                   // unreadable: all usable ones
      {8, 8, "garbage", 8},
      {8, 8, nullptr, 8},
  };
  for (const auto& c : cases) EXPECT_EQ(spareCpus(c.usable, c.online, c.line), c.spare) << (c.line ? c.line : "null");
}

// Workers late again and again are left idle for a while, the caller reading
// on alone, then given a try again: the same bytes and items all the same.
TEST(ReadAhead, LateWorkersAreLeftIdleAndTriedAgain) {
  const Bytes text = encoded(Coding::Jis7, 1 << 20, 41);
  constexpr size_t piece = 4096;
  const uint64_t pieces = (text.size() + piece - 1) / piece;
  ASSERT_GT(pieces, 4 * ReadAhead::kAloneFirst);
  const Scan today = scan(text, 0);
  // late for the first pieces only, or all the way
  for (const uint64_t lateTo : {uint64_t{16} * piece, uint64_t{text.size()}}) {
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mu;
    uint64_t workersFrom = text.size();  // the last place a worker read at
    size_t workerReads = 0;
    const PosReader at = [&](uint8_t* buf, size_t n, uint64_t from) -> long {
      if (std::this_thread::get_id() != caller) {
        if (from < lateTo) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::lock_guard<std::mutex> l(mu);
        workersFrom = from;
        ++workerReads;
      }
      if (from >= text.size()) return 0;
      const size_t k = std::min<size_t>(n, text.size() - from);
      std::memcpy(buf, text.data() + from, k);
      return static_cast<long>(k);
    };
    ReadAhead ra(memReader(text), 2, 3 * piece, piece, &modeParams(Coding::Jis7), at);
    ra.start();
    Bytes back;
    uint8_t buf[3 * piece];
    for (long r; (r = ra.read(buf, sizeof buf)) > 0;) back.insert(back.end(), buf, buf + r);
    EXPECT_EQ(back, text) << lateTo;
    EXPECT_GE(ra.idled(), 1u) << lateTo;
    uint64_t lastWorkerAt;
    size_t reads;
    {
      std::lock_guard<std::mutex> l(mu);
      lastWorkerAt = workersFrom;
      reads = workerReads;
    }
    if (lateTo < text.size()) {
      // the workers read again after the first stretch alone
      EXPECT_GT(lastWorkerAt, lateTo + ReadAhead::kAloneFirst * piece);
      EXPECT_LT(ra.readByCaller(), pieces);
    } else {
      // each try longer than the one before: few tries, few worker reads
      EXPECT_LE(ra.idled(), 4u);
      EXPECT_LT(reads, pieces / 4);
    }
    // the items are those of a plain scan
    EXPECT_EQ(scan(text, 2, piece, today.firstMode, false, at).log, today.log) << lateTo;
  }
}

TEST(ReadAhead, ReadErrorAtAPlaceEndsTheScanWithIt) {
  const Bytes text = encoded(Coding::Jis7, 300000, 12);
  for (const size_t bad : {size_t{70001}, text.size() / 2, text.size() - 5}) {
    // every read that reaches into the bad place fails, the caller's too
    PosReader at = [&text, bad](uint8_t* buf, size_t n, uint64_t from) -> long {
      if (from + n > bad && from < text.size()) return -EIO;
      const size_t k = std::min<size_t>(n, text.size() - std::min<size_t>(from, text.size()));
      std::memcpy(buf, text.data() + from, k);
      return static_cast<long>(k);
    };
    for (const auto late : {std::chrono::microseconds{0}, std::chrono::microseconds{2000}}) {
      const PosReader slow = [at, late, caller = std::this_thread::get_id()](uint8_t* buf, size_t n, uint64_t from) {
        if (late.count() && std::this_thread::get_id() != caller) std::this_thread::sleep_for(late);
        return at(buf, n, from);
      };
      const Scan s = scan(text, 3, 4096, &modeParams(Coding::Jis7), false, slow);
      EXPECT_TRUE(s.log.ends_with("error " + std::to_string(EIO))) << bad << " " << s.log.substr(s.log.size() - 40);
      // nothing past the bad place was read
      const size_t lastAt = s.log.rfind('@');
      ASSERT_NE(lastAt, std::string::npos);
      EXPECT_LE(std::stoull(s.log.substr(lastAt + 1)), bad) << bad;
    }
  }
}

// Forces the thread count of the decodes while it lives (null: the
// machine's choice), then puts back what the run had set.
class Threads {
 public:
  explicit Threads(const char* n) {
    if (const char* was = getenv("ISH32_THREADS")) was_ = was;
    if (n) setenv("ISH32_THREADS", n, 1);
    else unsetenv("ISH32_THREADS");
  }
  ~Threads() {
    if (was_) setenv("ISH32_THREADS", was_->c_str(), 1);
    else unsetenv("ISH32_THREADS");
  }

 private:
  std::optional<std::string> was_;
};

std::string outcomeLog(const std::vector<Restored>& files, const Result& r) {
  std::ostringstream log;
  log << "status " << static_cast<int>(r.status) << " errno " << r.sysErrno << '\n';
  for (const Restored& f : files)
    log << f.info.localName() << ' ' << static_cast<int>(f.result.outcome) << ' ' << f.result.repairedRecords << ' '
        << f.data.size() << ' ' << std::hash<std::string_view>()({reinterpret_cast<const char*>(f.data.data()), f.data.size()})
        << '\n';
  return log.str();
}

std::string decodeLog(const Reader& in, uint64_t total, Collector& c) {
  const Result r = decodeStream(in, total, c);
  return outcomeLog(c.files, r);
}

unsigned tasksNow() {
  unsigned n = 0;
  if (DIR* dp = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(dp)) n += e->d_name[0] != '.';
    closedir(dp);
  }
  return n;
}

// A joined thread's task may stay listed for a moment after the join.
bool gone(pid_t tid) {
  const std::string dir = "/proc/self/task/" + std::to_string(tid);
  for (int i = 0; i < 2000; ++i) {
    if (access(dir.c_str(), F_OK) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

unsigned threadsOfProcess() {
  // A runtime may start a thread of its own with the first thread a process
  // makes (a sanitizer does): one made and joined first puts it in every count.
  static const bool warm = [] {
    pid_t tid = 0;
    std::thread([&tid] { tid = gettid(); }).join();
    return gone(tid);
  }();
  EXPECT_TRUE(warm);
  return tasksNow();
}

// The count once it is back at n, or what it is after two seconds: the
// codec's threads are joined, but their tasks may linger a moment.
unsigned threadsSettleAt(unsigned n) {
  for (int i = 0; i < 2000 && tasksNow() != n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return tasksNow();
}

TEST(ReadAhead, LongTextOfALongInputIsReadAheadAsItComes) {
  const Bytes text = encoded(Coding::NonKana, 9 << 20, 41);
  std::string today, ahead;
  {
    Threads t("1");
    Collector c;
    today = decodeLog(memReader(text), text.size(), c);
  }
  {
    Threads t(nullptr);  // the threads the machine allows, started at the header
    Collector c;
    ahead = decodeLog(memReader(text), text.size(), c);
  }
  EXPECT_EQ(ahead, today);
  const std::string ok = "status " + std::to_string(static_cast<int>(Status::Ok)) + " errno 0\nf.bin " +
                         std::to_string(static_cast<int>(Outcome::Ok)) + " 0 " + std::to_string(9 << 20) + " ";
  EXPECT_EQ(today.rfind(ok, 0), 0u) << today;
}

// A file on disk: its workers read their pieces at their places (pread).
TEST(ReadAhead, FileReadAtItsPlacesRestoresTheSameFiles) {
  const TempDir dir;
  const unsigned before = threadsOfProcess();
  for (const auto& [name, text] : longInputs()) {
    const std::string path = dir.path() + "/in.ish";
    writeFile(path, text);
    std::string today, ahead;
    {
      Threads t("1");
      Collector c;
      today = outcomeLog(c.files, decodePath(path, c));
    }
    {
      Threads t("3");
      Collector c;
      ahead = outcomeLog(c.files, decodePath(path, c));
    }
    EXPECT_EQ(ahead, today) << name;
  }
  EXPECT_EQ(threadsSettleAt(before), before);
}

TEST(ReadAhead, DecoderRestoresTheSameFiles) {
  const unsigned before = threadsOfProcess();
  auto all = inputs();
  for (auto& i : longInputs()) all.push_back(std::move(i));
  for (const auto& [name, text] : all) {
    std::string today, ahead;
    {
      Threads t("1");
      Collector c;
      today = decodeLog(memReader(text), text.size(), c);
    }
    {
      Threads t("3");
      Collector c;
      ahead = decodeLog(memReader(text), text.size(), c);
    }
    EXPECT_EQ(ahead, today) << name;
  }
  EXPECT_EQ(threadsSettleAt(before), before);
}

// The input fails after `good` bytes.
Reader failingReader(const Bytes& b, size_t good) {
  auto pos = std::make_shared<size_t>(0);
  return [&b, pos, good](uint8_t* buf, size_t n) -> long {
    if (*pos >= good) return -EIO;
    const size_t k = std::min({n, b.size() - *pos, good - *pos});
    std::memcpy(buf, b.data() + *pos, k);
    *pos += k;
    return static_cast<long>(k);
  };
}

TEST(ReadAhead, ReadErrorMidwayIsReportedAsBefore) {
  const Bytes text = concat({encoded(Coding::NonKana, 300000, 11), encoded(Coding::Jis7, 300000, 12)});
  const unsigned before = threadsOfProcess();
  for (const size_t good : {size_t{1000}, size_t{70001}, text.size() / 2, text.size() - 5}) {
    std::string today, ahead;
    {
      Threads t("1");
      Collector c;
      today = decodeLog(failingReader(text, good), text.size(), c);
    }
    {
      Threads t("3");
      Collector c;
      ahead = decodeLog(failingReader(text, good), text.size(), c);
    }
    EXPECT_EQ(ahead, today) << good;
    EXPECT_EQ(ahead.rfind("status " + std::to_string(static_cast<int>(Status::ReadError)) + " errno " +
                              std::to_string(EIO) + "\n",
                          0),
              0u)
        << ahead.substr(0, 40);
  }
  EXPECT_EQ(threadsSettleAt(before), before);
}

// Stops at the n-th progress call.
struct StopAt : Collector {
  int calls = 0, at;
  explicit StopAt(int n) : at(n) {}
  bool progress(uint64_t, uint64_t) override { return ++calls < at; }
};

TEST(ReadAhead, StopMidwayEndsAsBefore) {
  const Bytes text = encoded(Coding::NonKana, 4 << 20, 13);
  const unsigned before = threadsOfProcess();
  for (const int at : {1, 3}) {
    std::string today, ahead;
    int callsToday = 0, callsAhead = 0;
    {
      Threads t("1");
      StopAt c(at);
      today = decodeLog(memReader(text), text.size(), c);
      callsToday = c.calls;
    }
    {
      Threads t("3");
      StopAt c(at);
      ahead = decodeLog(memReader(text), text.size(), c);
      callsAhead = c.calls;
    }
    EXPECT_EQ(ahead, today);
    EXPECT_EQ(callsAhead, callsToday);
    EXPECT_EQ(ahead.rfind("status " + std::to_string(static_cast<int>(Status::Cancelled)), 0), 0u);
  }
  EXPECT_EQ(threadsSettleAt(before), before);
}

}  // namespace
}  // namespace ish32::test
