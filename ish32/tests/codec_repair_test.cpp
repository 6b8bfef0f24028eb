// Damage the decoder mends, including the classic converter's defects.
#include <gtest/gtest.h>

#include <functional>

#include "codec_test_support.h"
#include "coding.h"

namespace ish32::test {
namespace {

// A text without title lines, so that lines can be found by position:
// 0 opening title, 1-3 header copies, then per block its data lines, V, D.
struct Text {
  Coding coding;
  Bytes data;
  std::vector<std::string> lines;

  Text(Coding c, uint64_t size, uint32_t seed = 99)
      : coding(c), data(xorshift(static_cast<uint32_t>(size + seed), size)) {
    EncodeParams p;
    p.coding = c;
    p.titleInterval = 0;
    lines = linesOf(encodeBytes(data, "f.bin", p));
  }
  unsigned P() const { return modeParams(coding).P; }
  uint64_t records() const { return (data.size() + 2 + P() - 1) / P(); }
  unsigned rowsIn(unsigned block) const {
    return static_cast<unsigned>(std::min<uint64_t>(P(), records() - uint64_t{block} * P()));
  }
  // line index of data record j (1-based) of block b (0-based); j = rows+1 is V, rows+2 is D
  size_t line(unsigned b, unsigned j) const { return 4 + size_t{b} * (P() + 2) + (j - 1); }
  size_t vLine(unsigned b) const { return line(b, rowsIn(b) + 1); }
  size_t dLine(unsigned b) const { return line(b, rowsIn(b) + 2); }
  void erase(std::vector<size_t> idx) {
    std::sort(idx.rbegin(), idx.rend());
    for (size_t i : idx) lines.erase(lines.begin() + static_cast<long>(i));
  }
  void garble(size_t i) {  // a change the record CRC catches
    std::string& l = lines[i];
    std::swap(l[10], l[20]);
    if (l[10] == l[20]) l[15] = l[15] == '!' ? '"' : '!';
  }
};

void prefixAll(Text& t, const std::string& prefix) {
  for (auto& l : t.lines) l.insert(0, prefix);
}

// Every line cut into pieces of `width` characters, as a wrapping terminal or board does.
void breakAll(Text& t, size_t width) {
  std::vector<std::string> pieces;
  for (const auto& l : t.lines)
    for (size_t at = 0; at < l.size(); at += width) pieces.push_back(l.substr(at, width));
  t.lines = pieces;
}

struct Case {
  std::string name;
  Coding coding;
  uint64_t size;
  std::function<void(Text&)> damage;
  Outcome outcome;
  unsigned repaired;
  std::string lineEnd = "\n";
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RepairTest : public testing::TestWithParam<Case> {};

TEST_P(RepairTest, MendsOrFailsCleanly) {
  const Case& c = GetParam();
  Text t(c.coding, c.size);
  c.damage(t);
  Result status;
  const auto files = decodeBytes(joinLines(t.lines, c.lineEnd), &status);
  ASSERT_EQ(status.status, Status::Ok);
  ASSERT_EQ(files.size(), 1u) << "one attempt, no false start";
  EXPECT_EQ(files[0].result.outcome, c.outcome);
  EXPECT_EQ(files[0].result.repairedRecords, c.repaired);
  if (files[0].result.good()) {
    EXPECT_TRUE(files[0].data == t.data);
  }
}

// (size + 2) a multiple of P, not of P*P: the last block is full to its end.
constexpr uint64_t kJis8Exact = 66 * 70 - 2;  // 70 records: a full block and 4 more

INSTANTIATE_TEST_SUITE_P(
    Defects, RepairTest,
    testing::Values(
        // the right count of data records: two real losses in the last block still rebuild
        Case{"NoPhantomRecord", Coding::Jis8, kJis8Exact,
             [](Text& t) { t.erase({t.line(1, 2), t.line(1, 4)}); }, Outcome::Repaired, 2},
        Case{"NoPhantomRecordIntact", Coding::NonKana, 65536, [](Text&) {}, Outcome::Ok, 0},
        // V and two data records lost: three unknown rows, no wrong file
        Case{"VPlusTwoLostFails", Coding::Jis7, 8000,
             [](Text& t) { t.erase({t.line(0, 5), t.line(0, 9), t.vLine(0)}); }, Outcome::Damaged, 0},
        Case{"ThreeLostFails", Coding::ShiftJis, 8000,
             [](Text& t) { t.erase({t.line(1, 1), t.line(1, 2), t.line(1, 3)}); }, Outcome::Damaged, 0},
        Case{"TwoLostWithoutDFails", Coding::Jis7, 8000,
             [](Text& t) { t.erase({t.line(0, 7), t.line(0, 8), t.dLine(0)}); }, Outcome::Damaged, 0},
        // neighbours swapped: every record is there
        Case{"SwappedNeighbours", Coding::Jis7, 8000,
             [](Text& t) { std::swap(t.lines[t.line(0, 10)], t.lines[t.line(0, 11)]); }, Outcome::Ok, 0},
        Case{"SwappedAcrossOne", Coding::NonKana, 8000,
             [](Text& t) { std::swap(t.lines[t.line(1, 3)], t.lines[t.line(1, 5)]); }, Outcome::Ok, 0},
        Case{"SwappedInLastBlock", Coding::Jis8, 200,
             [](Text& t) { std::swap(t.lines[t.line(0, 1)], t.lines[t.line(0, 2)]); }, Outcome::Ok, 0},
        // trailing blanks on every line: restored at the first attempt
        Case{"TrailingBlanks", Coding::ShiftJis, 8000,
             [](Text& t) {
               for (auto& l : t.lines) l += "   \t ";
             },
             Outcome::Ok, 0},
        // quoted in a mail reply, or indented: the prefix of the header line is dropped from every line
        Case{"QuotedReply", Coding::Jis7, 8000, [](Text& t) { prefixAll(t, "> "); }, Outcome::Ok, 0},
        Case{"QuotedTwice", Coding::ShiftJis, 8000, [](Text& t) { prefixAll(t, ">> "); }, Outcome::Ok, 0},
        Case{"QuotedWithoutBlank", Coding::Jis8, 8000, [](Text& t) { prefixAll(t, ">"); }, Outcome::Ok, 0},
        Case{"LeadingBlank", Coding::NonKana, 8000, [](Text& t) { prefixAll(t, " "); }, Outcome::Ok, 0},
        Case{"QuotedAndOneLost", Coding::Jis7, 8000,
             [](Text& t) {
               t.erase({t.line(0, 40)});
               prefixAll(t, "| ");
             },
             Outcome::Repaired, 1},
        Case{"QuotedButOneLineNot", Coding::Jis8, 8000,
             [](Text& t) {
               const std::string bare = t.lines[t.line(0, 5)];
               prefixAll(t, "> ");
               t.lines[t.line(0, 5)] = bare;
             },
             Outcome::Ok, 0},
        // a line that only looks quoted is not a record behind a prefix
        Case{"QuotedLineGarbled", Coding::Jis7, 8000,
             [](Text& t) {
               prefixAll(t, "> ");
               t.garble(t.line(0, 7));
             },
             Outcome::Repaired, 1},
        // lines broken at a fixed column: joined again
        Case{"BrokenAt40", Coding::Jis7, 8000, [](Text& t) { breakAll(t, 40); }, Outcome::Ok, 0},
        Case{"BrokenAt20", Coding::NonKana, 8000, [](Text& t) { breakAll(t, 20); }, Outcome::Ok, 0},
        Case{"BrokenAt72AndOneLost", Coding::Jis8, 8000,
             [](Text& t) {
               t.erase({t.line(0, 9)});
               breakAll(t, 72);
             },
             Outcome::Repaired, 1},
        Case{"BrokenShiftJis", Coding::ShiftJis, 8000, [](Text& t) { breakAll(t, 50); }, Outcome::Ok, 0},
        Case{"LostLineBreakThenBroken", Coding::Jis7, 3000,
             [](Text& t) {
               t.lines[12] += t.lines[13];
               t.lines.erase(t.lines.begin() + 13);
               breakAll(t, 60);
             },
             Outcome::Ok, 0},
        // a line cut short is not joined with the good line after it
        Case{"OneLineCutShort", Coding::Jis7, 8000, [](Text& t) { t.lines[t.line(0, 8)].resize(40); },
             Outcome::Repaired, 1},
        // more damage the check records cover
        Case{"OneLostInEveryBlock", Coding::Jis7, 20000,
             [](Text& t) {
               std::vector<size_t> idx;
               for (unsigned b = 0; b < 6; ++b) idx.push_back(t.line(b, 1 + b % t.rowsIn(b)));
               t.erase(idx);
             },
             Outcome::Repaired, 6},
        Case{"GarbledAndLost", Coding::Jis8, 9000,
             [](Text& t) {
               t.garble(t.line(0, 30));
               t.erase({t.line(0, 12)});
             },
             Outcome::Repaired, 2},
        Case{"VAndOneLost", Coding::ShiftJis, 9000,
             [](Text& t) { t.erase({t.line(0, 33), t.vLine(0)}); }, Outcome::Repaired, 1},
        Case{"DAndOneLost", Coding::NonKana, 9000,
             [](Text& t) { t.erase({t.line(0, 33), t.dLine(0)}); }, Outcome::Repaired, 1},
        Case{"LastLinesLost", Coding::Jis7, 500,
             [](Text& t) { t.erase({t.vLine(0), t.dLine(0)}); }, Outcome::Ok, 0},
        Case{"LastDataLineLost", Coding::Jis7, 500, [](Text& t) { t.erase({t.line(0, t.rowsIn(0))}); },
             Outcome::Repaired, 1},
        Case{"HeaderCopiesOneAndTwoDamaged", Coding::Jis8, 3000,
             [](Text& t) {
               t.garble(1);
               t.garble(2);
             },
             Outcome::Ok, 0},
        Case{"LineWrittenTwice", Coding::Jis7, 3000,
             [](Text& t) { t.lines.insert(t.lines.begin() + 9, t.lines[9]); }, Outcome::Ok, 0},
        Case{"LostLineBreak", Coding::ShiftJis, 3000,
             [](Text& t) {
               t.lines[12] += t.lines[13];
               t.lines.erase(t.lines.begin() + 13);
             },
             Outcome::Ok, 0},
        Case{"EighthBitSet", Coding::Jis7, 3000, [](Text& t) { t.lines[7][30] |= 0x80; }, Outcome::Repaired, 1},
        Case{"ControlBytesInside", Coding::Jis7, 3000, [](Text& t) { t.lines[7].insert(30, "\x0c"); }, Outcome::Ok,
             0},
        Case{"CrLf", Coding::Jis8, 9000, [](Text&) {}, Outcome::Ok, 0, "\r\n"},
        Case{"CrAlone", Coding::NonKana, 9000, [](Text&) {}, Outcome::Ok, 0, "\r"},
        Case{"CutShort", Coding::Jis7, 9000, [](Text& t) { t.lines.resize(t.line(1, 20)); }, Outcome::Truncated, 0},
        Case{"LastBlockMissing", Coding::Jis7, 9000, [](Text& t) { t.lines.resize(t.line(2, 1)); },
             Outcome::Truncated, 0}),
    [](const testing::TestParamInfo<Case>& i) { return i.param.name; });

TEST(Repair, FileCrcMismatchIsReportedNotKept) {
  // Records that decode with a good CRC but other content: taken from a
  // different file of the same size and header (name, size, time), so that
  // lines are interchangeable. One of them alone its block's V and D find
  // and mend; a whole block of them agrees with itself, and only the file
  // CRC tells.
  Text a(Coding::Jis7, 5000), b(Coding::Jis7, 5000, 7);
  Text one = a;
  one.lines[one.line(0, 10)] = b.lines[b.line(0, 10)];
  auto files = decodeBytes(joinLines(one.lines));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].result.outcome, Outcome::Repaired);
  EXPECT_EQ(files[0].result.repairedRecords, 1u);
  EXPECT_TRUE(files[0].data == a.data);

  for (unsigned j = 1; j <= a.rowsIn(0) + 2; ++j) a.lines[a.line(0, j)] = b.lines[b.line(0, j)];
  files = decodeBytes(joinLines(a.lines));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].result.outcome, Outcome::CrcMismatch);
  EXPECT_FALSE(files[0].result.good());
}

TEST(Repair, SeveralTextsInOneMailAndASecondHeaderEndsACutText) {
  Text a(Coding::Jis7, 3000), b(Coding::ShiftJis, 7000);
  std::vector<std::string> mail = {"From: someone", "Subject: files", "", "> quoted line"};
  mail.insert(mail.end(), a.lines.begin(), a.lines.begin() + 20);  // a is cut short
  mail.push_back("-- ");
  mail.insert(mail.end(), b.lines.begin(), b.lines.end());
  mail.push_back("signature");
  const auto files = decodeBytes(joinLines(mail, "\r\n"));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].result.outcome, Outcome::Truncated);
  EXPECT_EQ(files[1].result.outcome, Outcome::Ok);
  EXPECT_TRUE(files[1].data == b.data);
}

TEST(Repair, AQuotedTextAndAnUnquotedOneInOneMail) {
  Text a(Coding::Jis7, 3000), b(Coding::Jis8, 5000);
  std::vector<std::string> mail = {"Subject: Re: files", "", "Tanaka wrote:"};
  for (const auto& l : a.lines) mail.push_back("> " + l);
  mail.insert(mail.end(), {">", "Here is mine:", ""});
  mail.insert(mail.end(), b.lines.begin(), b.lines.end());
  const auto files = decodeBytes(joinLines(mail, "\r\n"));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].result.outcome, Outcome::Ok);
  EXPECT_TRUE(files[0].data == a.data);
  EXPECT_EQ(files[1].result.outcome, Outcome::Ok);
  EXPECT_TRUE(files[1].data == b.data);
}

// The handler decides: skipped files get no write and no end; list mode checks without writing.
class CountingHandler : public DecodeHandler {
 public:
  bool accept = true;
  int begins = 0, ends = 0;
  size_t bytes = 0;
  std::vector<Outcome> outcomes;
  int failWith = 0;
  bool begin(const FileInfo&) override {
    ++begins;
    return accept;
  }
  int write(const uint8_t*, size_t n) override {
    bytes += n;
    return failWith;
  }
  void end(const FileInfo&, const FileResult& r) override {
    ++ends;
    outcomes.push_back(r.outcome);
  }
};

TEST(Handler, SkipListAndWriteFailure) {
  Text a(Coding::Jis7, 3000), d(Coding::Jis7, 8000);
  d.erase({d.line(1, 1), d.line(1, 2), d.line(1, 3)});
  std::vector<std::string> all = a.lines;
  all.insert(all.end(), d.lines.begin(), d.lines.end());
  all.insert(all.end(), a.lines.begin(), a.lines.end());  // the same file again
  const Bytes text = joinLines(all);

  CountingHandler skip;
  skip.accept = false;
  EXPECT_EQ(decodeStream(memReader(text), 0, skip).status, Status::Ok);
  EXPECT_EQ(skip.begins, 3);
  EXPECT_EQ(skip.ends, 0);
  EXPECT_EQ(skip.bytes, 0u);

  CountingHandler list;
  DecodeOptions o;
  o.listOnly = true;
  decodeStream(memReader(text), 0, list, o);
  EXPECT_EQ(list.bytes, 0u);
  EXPECT_EQ(list.outcomes, (std::vector<Outcome>{Outcome::Ok, Outcome::Damaged, Outcome::Ok}));

  struct ProgressHandler : CountingHandler {
    uint64_t done = 0, total = 0;
    bool progress(uint64_t d, uint64_t t) override {
      EXPECT_GE(d, done);
      done = d;
      total = t;
      return true;
    }
  } progress;
  decodeStream(memReader(text), text.size(), progress);
  EXPECT_EQ(progress.done, text.size());
  EXPECT_EQ(progress.total, text.size());

  CountingHandler full;
  full.failWith = ENOSPC;
  decodeStream(memReader(text), 0, full);
  ASSERT_EQ(full.outcomes.size(), 3u);
  EXPECT_EQ(full.outcomes[0], Outcome::WriteFailed);
}

}  // namespace
}  // namespace ish32::test
