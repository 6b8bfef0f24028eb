// Every block checked by its V and D records, and the order of the blocks by
// the title lines: records with a good CRC that are not the block's own (a
// stray copy, a line of another block, a whole block in another's place)
// are found and set aside, or the file is refused; never a wrong file.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <initializer_list>

#include "blocks.h"
#include "calls_support.h"
#include "codec_test_support.h"
#include "coding_kernels.h"
#include "forms_support.h"

namespace ish32::test {
namespace {

constexpr Coding kCodings[] = {Coding::Jis7, Coding::Jis8, Coding::ShiftJis, Coding::NonKana};

// ---------------------------------------------------------------------------
// One block's records as the encoder makes them, given to an assembler in
// the order and with the strays a case says.

using Record = std::array<uint8_t, kRecBuf>;

struct Feed {
  const ModeParams& m;
  unsigned rows;
  std::vector<Record> own;  // by number: 1..P, n (V), L (D)
  BlockAssembler block;
  uint32_t strays = 0;

  Feed(Coding c, unsigned dataRows, uint32_t seed)
      : m(modeParams(c)), rows(dataRows ? dataRows : modeParams(c).P), own(m.L + 1), block(m) {
    CheckSums sums(m);
    sums.reset();
    const Bytes bytes = xorshift(seed, size_t{rows} * m.P);
    for (unsigned s = 1; s <= rows; ++s) {
      Record& r = own[s];
      r.fill(0);
      r[0] = static_cast<uint8_t>(s);
      std::memcpy(&r[1], &bytes[(s - 1) * m.P], m.P);
      setRecordCrc(r.data(), m.L);
      sums.addRow(s, r.data());
    }
    sums.addVirtualRows(rows);
    own[m.n].fill(0);
    own[m.L].fill(0);
    sums.finishV(own[m.n].data());
    sums.finishD(own[m.L].data());
    block.start(rows);
  }
  unsigned V() const { return m.n; }
  unsigned D() const { return m.L; }
  using From = BlockAssembler::From;
  void put(unsigned number, const Record& r, From from = From::Order) {
    uint16_t piece;
    ASSERT_TRUE(recordCrcOk(r.data(), m, piece));
    block.put(number, r.data(), piece, from);
  }
  // The block's own records in order, but those named.
  void allBut(std::initializer_list<unsigned> skip) {
    for (unsigned number = 1; number <= m.L; ++number) {
      if ((number > rows && number < m.n) || number == m.L - 1) continue;
      if (std::find(skip.begin(), skip.end(), number) == skip.end()) put(number, own[number]);
    }
  }
  void mine(unsigned number) { put(number, own[number]); }
  // A record of this number with a good CRC that is not the block's: another block's.
  void stray(unsigned number, From from = From::Order) {
    Record r{};
    const Bytes b = xorshift(0x5EED0000u + ++strays, m.L);
    std::memcpy(r.data(), b.data(), m.L);
    r[0] = static_cast<uint8_t>(number);
    setRecordCrc(r.data(), m.L);
    put(number, r, from);
  }
};

struct BlockCase {
  const char* name;
  unsigned rows;  // 0: a full block
  std::function<void(Feed&)> feed;
  bool written;
  unsigned repaired;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

const BlockCase kBlockCases[] = {
    {"Intact", 0, [](Feed& f) { f.allBut({}); }, true, 0},
    // one wrong row, wherever: the columns give its error, the diagonals where it is
    {"WrongRowFound", 0,
     [](Feed& f) {
       f.allBut({7});
       f.stray(7);
     },
     true, 1},
    {"WrongFirstRowFound", 0,
     [](Feed& f) {
       f.allBut({1});
       f.stray(1);
     },
     true, 1},
    {"WrongLastRowFound", 0,
     [](Feed& f) {
       f.allBut({f.rows});
       f.stray(f.rows);
     },
     true, 1},
    {"WrongV", 0,
     [](Feed& f) {
       f.allBut({f.V()});
       f.stray(f.V());
     },
     true, 0},
    // rows and V that agree may be another block's as well as a D in order: only D's own record settles it
    {"WrongD", 0,
     [](Feed& f) {
       f.allBut({f.D()});
       f.stray(f.D());
     },
     false, 0},
    // ... but a D that came away from where the text was is a stray, as if D were lost
    {"WrongDFromAway", 0,
     [](Feed& f) {
       f.allBut({f.D()});
       f.stray(f.D(), Feed::From::Away);
     },
     true, 0},
    {"WrongDBeforeOwn", 0,
     [](Feed& f) {
       f.stray(f.D());
       f.allBut({});
     },
     true, 0},
    {"WrongRowInShortBlock", 5,
     [](Feed& f) {
       f.allBut({3});
       f.stray(3);
     },
     true, 1},
    // a wrong row that nothing can place
    {"WrongRowWithoutD", 0,
     [](Feed& f) {
       f.allBut({7, f.D()});
       f.stray(7);
     },
     false, 0},
    {"WrongRowWithoutV", 0,
     [](Feed& f) {
       f.allBut({7, f.V()});
       f.stray(7);
     },
     false, 0},
    {"TwoWrongRows", 0,
     [](Feed& f) {
       f.allBut({7, 9});
       f.stray(7);
       f.stray(9);
     },
     false, 0},
    {"WrongRowAndOneLost", 0,
     [](Feed& f) {
       f.allBut({7, 9});
       f.stray(7);
     },
     false, 0},
    // the block's own record beside a stray: the sums choose
    {"StrayAfterOwn", 0,
     [](Feed& f) {
       f.allBut({});
       f.stray(7);
     },
     true, 0},
    {"StrayBeforeOwn", 0,
     [](Feed& f) {
       f.stray(7);
       f.allBut({});
     },
     true, 1},
    {"StrayBeforeOwnAndOneLost", 0,
     [](Feed& f) {
       f.stray(7);
       f.allBut({9});
     },
     true, 2},
    {"StrayBeforeOwnVAndDAfter", 0,
     [](Feed& f) {
       f.stray(f.D());
       f.stray(f.V());
       f.allBut({20});
     },
     true, 1},
    // two rows unknown leave nothing to choose by
    {"StrayBesideOwnAndTwoLost", 0,
     [](Feed& f) {
       f.stray(7);
       f.allBut({9, 11});
     },
     false, 0},
    {"StrayBesideOwnOneLostNoD", 0,
     [](Feed& f) {
       f.stray(7);
       f.allBut({9, f.D()});
     },
     false, 0},
    // a record that came only because its own place was taken may go unused
    {"PushedStrayAloneAndOneLost", 0,
     [](Feed& f) {
       f.allBut({7, 9});
       f.stray(7, Feed::From::Pushed);
     },
     true, 2},
    {"PushedOwnAlone", 0,
     [](Feed& f) {
       f.allBut({7});
       f.put(7, f.own[7], Feed::From::Pushed);
     },
     true, 0},
    // as before: lost rows rebuilt, lost check records do no harm
    {"TwoLost", 0, [](Feed& f) { f.allBut({7, 9}); }, true, 2},
    {"OneAndVLost", 0, [](Feed& f) { f.allBut({7, f.V()}); }, true, 1},
    {"VAndDLost", 0, [](Feed& f) { f.allBut({f.V(), f.D()}); }, true, 0},
    {"ThreeLost", 0, [](Feed& f) { f.allBut({7, 9, 11}); }, false, 0},
    {"TwoLostWithoutD", 0, [](Feed& f) { f.allBut({7, 9, f.D()}); }, false, 0},
    // the choices tried are bounded: six places of two records each is 64 ways, seven is too many
    {"SixPlacesOfTwo", 0,
     [](Feed& f) {
       for (unsigned s = 1; s <= 6; ++s) f.stray(s);
       f.allBut({});
     },
     true, 6},
    {"SevenPlacesOfTwo", 0,
     [](Feed& f) {
       for (unsigned s = 1; s <= 7; ++s) f.stray(s);
       f.allBut({});
     },
     false, 0},
};

class BlockCheckTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockCheckTest, WritesTheBlockOnlyAsItsOwnRows) {
  const BlockCase& c = GetParam();
  for (Coding coding : kCodings) {
    SCOPED_TRACE(std::string(codingTitleWord(coding)));
    Feed f(coding, c.rows, 1234);
    c.feed(f);
    unsigned repaired = 0;
    ASSERT_EQ(f.block.finish(repaired), c.written);
    if (!c.written) continue;
    EXPECT_EQ(repaired, c.repaired);
    for (unsigned s = 1; s <= f.rows; ++s) {
      EXPECT_EQ(std::memcmp(f.block.payloads() + (s - 1) * f.m.P, &f.own[s][1], f.m.P), 0) << "row " << s;
      // a row as it came keeps its register; one made anew has none
      const int piece = f.block.payloadCrc(s - 1);
      if (piece >= 0) {
        EXPECT_EQ(piece, crc16Update(0, &f.own[s][1], f.m.P)) << "row " << s;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockCheckTest, ::testing::ValuesIn(kBlockCases),
                         [](const ::testing::TestParamInfo<BlockCase>& i) { return i.param.name; });

// The block is written as soon as its rows agree, not before its V and D are in.
TEST(BlockCheck, SettlesOnceItsRowsAgree) {
  Feed f(Coding::Jis7, 0, 99);
  for (unsigned s = 1; s <= f.rows; ++s) f.mine(s);
  EXPECT_FALSE(f.block.settled());
  f.mine(f.V());
  EXPECT_FALSE(f.block.settled());
  f.mine(f.D());
  EXPECT_TRUE(f.block.settled());

  Feed g(Coding::Jis7, 0, 99);
  g.stray(4);
  g.allBut({4});
  EXPECT_TRUE(g.block.settled()) << "the wrong row found and mended";
  EXPECT_EQ(g.block.repaired(), 1u);

  Feed h(Coding::Jis7, 0, 99);
  h.stray(4);
  h.stray(5);
  h.allBut({4, 5});
  EXPECT_TRUE(h.block.complete());
  EXPECT_FALSE(h.block.settled()) << "two wrong rows, and nothing to mend them with yet";
  h.mine(4);
  EXPECT_TRUE(h.block.settled());
  EXPECT_EQ(h.block.repaired(), 2u);
}

// ---------------------------------------------------------------------------
// Whole texts: damage that was once restored as a wrong file, or lost though
// the format mends it, each built as it was met.

struct Text {
  Coding coding;
  Bytes data;
  std::vector<std::string> lines;

  Text(Coding c, uint64_t size, uint32_t seed, unsigned titles) : coding(c), data(xorshift(seed, size)) {
    EncodeParams p;
    p.coding = c;
    p.titleInterval = titles;
    lines = linesOf(encodeBytes(data, "f.bin", p));
  }
  const ModeParams& mode() const { return modeParams(coding); }
  static bool isTitle(const std::string& l) { return l.find(' ') != std::string::npos; }
  uint64_t records() const { return (data.size() + 2 + mode().P - 1) / mode().P; }
  unsigned rowsIn(unsigned b) const {
    return static_cast<unsigned>(std::min<uint64_t>(mode().P, records() - uint64_t{b} * mode().P));
  }
  // The line of record j of block b (0-based): j 1..rows data, rows + 1 V, rows + 2 D.
  size_t line(unsigned b, unsigned j) const {
    const uint64_t want = uint64_t{b} * (mode().P + 2) + j - 1;
    uint64_t seen = 0;
    unsigned headers = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
      if (isTitle(lines[i])) continue;
      if (headers < 3) {
        ++headers;
        continue;
      }
      if (seen++ == want) return i;
    }
    throw std::out_of_range("no such record line");
  }
  size_t vLine(unsigned b) const { return line(b, rowsIn(b) + 1); }
  size_t dLine(unsigned b) const { return line(b, rowsIn(b) + 2); }
  // Blocks a and b (a < b) change places, each with the title lines among its lines.
  void swapBlocks(unsigned a, unsigned b) {
    const size_t a0 = line(a, 1), a1 = dLine(a) + 1, b0 = line(b, 1), b1 = dLine(b) + 1;
    std::vector<std::string> out(lines.begin(), lines.begin() + long(a0));
    out.insert(out.end(), lines.begin() + long(b0), lines.begin() + long(b1));
    out.insert(out.end(), lines.begin() + long(a1), lines.begin() + long(b0));
    out.insert(out.end(), lines.begin() + long(a0), lines.begin() + long(a1));
    out.insert(out.end(), lines.begin() + long(b1), lines.end());
    lines = out;
  }
};

struct Fault {
  const char* name;
  Coding coding;
  uint64_t size;
  uint32_t seed;
  unsigned titles;
  std::function<void(Text&)> damage;
  Outcome outcome;
  unsigned repaired;
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

// The seeds marked so were found by trying seeds until the damaged file's
// CRC-16 came out the original's: there the file CRC cannot tell, and the
// text was once restored as a wrong file with the status of a good one.
const Fault kFaults[] = {
    // Record 1 of block 1 written again inside block 2, a character inserted
    // into record 3 of block 3 (blocks counted from 0 here): the stray copy
    // took block 3's empty slot 1 and made its record 3 wrong. (CRC-16 as the original's)
    {"StrayCopyAndARecordLost", Coding::Jis8, 13539, 14677, 0,
     [](Text& t) {
       const std::string copy = t.lines[t.line(1, 1)];
       t.lines[t.line(3, 3)].insert(30, "A");
       t.lines.insert(t.lines.begin() + long(t.line(2, 40)), copy);
     },
     Outcome::Repaired, 2},
    // Record 3 of blocks 10 and 19 swapped: no record missing, the blocks
    // were taken as they stood. (CRC-16 as the original's)
    {"SameNumberSwappedAcrossBlocks", Coding::Jis7, 200000, 11503, 50,
     [](Text& t) { std::swap(t.lines[t.line(10, 3)], t.lines[t.line(19, 3)]); }, Outcome::Repaired, 2},
    // Blocks 4 and 8 swapped whole: every block agrees with its V and D; the
    // title lines that came with them tell. (CRC-16 as the original's)
    {"WholeBlocksSwapped", Coding::Jis7, 40000, 36842, 50, [](Text& t) { t.swapBlocks(4, 8); }, Outcome::Damaged,
     0},
    {"NeighbourBlocksSwapped", Coding::Jis8, 40000, 7, 50, [](Text& t) { t.swapBlocks(2, 3); }, Outcome::Damaged, 0},
    // A run of lines written again over as many later ones: blocks 1 and 2 once more in place of 3 and 4.
    {"BlocksCopiedOverOthers", Coding::ShiftJis, 40000, 8, 50,
     [](Text& t) {
       const size_t from = t.line(1, 1), to = t.dLine(2) + 1, at = t.line(3, 1);
       const std::vector<std::string> run(t.lines.begin() + long(from), t.lines.begin() + long(to));
       std::copy(run.begin(), run.end(), t.lines.begin() + long(at));
     },
     Outcome::Damaged, 0},
    // An identical header copy in the middle of the data (a 1000-byte text, the copy at line 10).
    {"HeaderCopyInTheData", Coding::Jis7, 1000, 9, 50,
     [](Text& t) { t.lines.insert(t.lines.begin() + 10, t.lines[1]); }, Outcome::Ok, 0},
    {"HeaderCopyAtABlocksStart", Coding::Jis8, 20000, 9, 50,
     [](Text& t) { t.lines.insert(t.lines.begin() + long(t.line(2, 1)), t.lines[2]); }, Outcome::Ok, 0},
    // The third header copy of a file of one record behind its D line: the
    // file is done by then (it waits for V and D now), and the copy starts no other.
    {"HeaderCopyBehindATinyFile", Coding::Jis7, 3, 17, 50,
     [](Text& t) {
       const std::string copy = t.lines[3];
       const size_t d = t.dLine(0);
       t.lines.erase(t.lines.begin() + 3);
       t.lines.insert(t.lines.begin() + long(d), copy);  // (d - 1 now)
     },
     Outcome::Ok, 0},
    // A line swapped across two blocks: each block has one row unknown and a stray beside its own
    // (in block 1 before its own: that one too is mended).
    {"LineSwappedAcrossBlocks", Coding::Jis7, 30000, 10, 50,
     [](Text& t) { std::swap(t.lines[t.line(1, 10)], t.lines[t.line(5, 40)]); }, Outcome::Repaired, 3},
    {"LineSwappedIntoTheNextBlock", Coding::NonKana, 30000, 11, 50,
     [](Text& t) { std::swap(t.lines[t.line(1, 60)], t.lines[t.line(2, 3)]); }, Outcome::Ok, 0},
    // (record 20 of block 3 nearest to block 2's place for it, before block 2's own)
    {"VSwappedAcrossBlocks", Coding::ShiftJis, 30000, 12, 50,
     [](Text& t) { std::swap(t.lines[t.vLine(1)], t.lines[t.line(3, 20)]); }, Outcome::Repaired, 2},
    // A line copied into another block.
    {"LineCopiedIntoAnotherBlock", Coding::Jis8, 30000, 13, 50,
     [](Text& t) { t.lines.insert(t.lines.begin() + long(t.line(4, 30)), t.lines[t.line(1, 29)]); }, Outcome::Ok,
     0},
    {"LineCopiedBeforeItsNumber", Coding::Jis7, 30000, 14, 50,
     [](Text& t) { t.lines.insert(t.lines.begin() + long(t.line(4, 20)), t.lines[t.line(1, 25)]); },
     Outcome::Repaired, 1},
    {"DCopiedIntoAnotherBlock", Coding::Jis7, 30000, 15, 50,
     [](Text& t) { t.lines.insert(t.lines.begin() + long(t.line(3, 5)), t.lines[t.dLine(3)]); }, Outcome::Ok, 0},
    // A cut text and the same text once more after it: two attempts, the second good.
    {"CutTextSentAgain", Coding::Jis7, 20000, 16, 50,
     [](Text& t) {
       std::vector<std::string> again = t.lines;
       t.lines.resize(t.line(2, 30));
       t.lines.insert(t.lines.end(), again.begin(), again.end());
     },
     Outcome::Ok, 0},
};

class FaultTest : public ::testing::TestWithParam<Fault> {};

TEST_P(FaultTest, GivesTheExactFileOrNone) {
  const Fault& c = GetParam();
  Text t(c.coding, c.size, c.seed, c.titles);
  c.damage(t);
  const auto files = decodeBytes(joinLines(t.lines));
  ASSERT_EQ(files.size(), std::string_view(c.name) == "CutTextSentAgain" ? 2u : 1u);
  const Restored& f = files.back();
  EXPECT_EQ(f.result.outcome, c.outcome);
  EXPECT_EQ(f.result.repairedRecords, c.repaired);
  if (f.result.good()) {
    EXPECT_TRUE(f.data == t.data);
  }
  for (const Restored& g : files)
    if (g.result.good()) {
      EXPECT_TRUE(g.data == t.data) << "a wrong file";
    }
}

INSTANTIATE_TEST_SUITE_P(Met, FaultTest, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& i) { return i.param.name; });

// ---------------------------------------------------------------------------
// The title lines as every writer and every form of a text leave them: never
// a reason to refuse a text in order; read where they stand whole, a swap found.

struct Layout {
  const char* name;
  unsigned titles;
  bool escape;
  bool carry;  // three files in one text, the line counter running on
};

const Layout kLayouts[] = {
    {"Every50", 50, false, false}, {"Every50Coloured", 50, true, false}, {"Every1", 1, false, false},
    {"Every2", 2, false, false},   {"Every3", 3, true, false},         {"Every4", 4, false, true},
    {"Every5", 5, false, false},   {"Every7", 7, false, true},         {"Every10Carried", 10, true, true},
    {"Every62", 62, false, false}, {"Every63", 63, false, false},      {"Every1000", 1000, false, false},
};

Bytes encodeLayout(const Layout& l, Coding c, const std::vector<Bytes>& files) {
  EncodeParams p;
  p.coding = c;
  p.titleInterval = l.titles;
  p.escape = l.escape;
  p.carryLineCounter = l.carry;
  Bytes out;
  Encoder enc(memWriter(out), p);
  for (size_t i = 0; i < files.size(); ++i) {
    const HeaderName hn = makeHeaderName("f" + std::to_string(i) + ".bin");
    EXPECT_TRUE(enc.encode({hn.packed, hn.titleName, files[i].size(), vectorStamp()}, memReader(files[i])).ok());
  }
  return out;
}

TEST(TitleOrder, EveryLayoutRestoresInOrderAndFailsWithTwoBlocksSwapped) {
  for (const Layout& l : kLayouts)
    for (Coding c : kCodings) {
      SCOPED_TRACE(std::string(l.name) + " " + std::string(codingTitleWord(c)));
      const std::vector<Bytes> data = {xorshift(21, 3000), xorshift(22, 40000), xorshift(23, 30000)};
      const Bytes text = encodeLayout(l, c, l.carry ? data : std::vector<Bytes>{data[1]});
      const auto files = decodeBytes(text);
      ASSERT_EQ(files.size(), l.carry ? 3u : 1u);
      for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i].result.outcome, Outcome::Ok);
        EXPECT_TRUE(files[i].data == (l.carry ? data[i] : data[1]));
      }
    }
}

// The colliding swap of the fixtures above, in forms whose title lines stand whole.
TEST(TitleOrder, ASwapIsFoundInEveryFormThatKeepsTitleLinesWhole) {
  const char* const kept[] = {"HeaderOtherCoding", "Utf8", "Utf8WithBomCrLf", "EucJp", "Iso2022JpMail",
                              "Utf8QuotedReply", "NamePrefix", "NestedNamePrefix", "NoBreakSpaces",
                              "IdeographicSpaceCp932", "HtmlPre", "HtmlBr", "HtmlBoardLog", "HtmlQuotedIndented",
                              "QuotedAndBrokenAt40", "Utf8BrokenAt40"};
  Text clean(Coding::Jis7, 40000, 36842, 50);
  Text swapped = clean;
  swapped.swapBlocks(4, 8);
  for (const char* name : kept) {
    SCOPED_TRACE(name);
    const auto& forms = forms::allForms();
    const auto form = std::find_if(forms.begin(), forms.end(), [&](const forms::Form& f) { return f.name == name; });
    ASSERT_NE(form, forms.end());
    auto files = decodeBytes(form->make(clean.lines));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].result.outcome, Outcome::Ok);
    EXPECT_TRUE(files[0].data == clean.data);
    files = decodeBytes(form->make(swapped.lines));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].result.outcome, Outcome::Damaged);
  }
}

// Damaged title lines, lost ones, and title lines of another text do no harm.
TEST(TitleOrder, DamagedLostAndForeignTitleLinesDoNoHarm) {
  const struct {
    const char* name;
    std::function<void(Text&)> damage;
  } kCases[] = {
      {"NumbersChanged",
       [](Text& t) {
         unsigned n = 0;
         for (auto& l : t.lines)
           if (Text::isTitle(l) && l.starts_with("---") && ++n % 2 == 0) {
             const size_t at = l.find('(') + 1;
             l[at] = l[at] == '9' ? '1' : static_cast<char>(l[at] + 1);
           }
       }},
      // each a whole number of blocks away, in every other title line
      {"NumbersMovedByBlocks",
       [](Text& t) {
         unsigned n = 0;
         for (auto& l : t.lines)
           if (Text::isTitle(l) && l.starts_with("---") && ++n % 3 == 1) {
             const size_t at = l.find('('), slash = l.find('/');
             const unsigned k = static_cast<unsigned>(std::stoul(l.substr(at + 1, slash - at - 1)));
             l = l.substr(0, at + 1) + std::to_string(k + 50 * 62) + l.substr(slash);
           }
       }},
      {"AllLost",
       [](Text& t) { std::erase_if(t.lines, [](const std::string& l) { return l.starts_with("---"); }); }},
      {"EveryOtherLost",
       [](Text& t) {
         unsigned n = 0;
         std::erase_if(t.lines, [&](const std::string& l) { return l.starts_with("---") && ++n % 2 == 0; });
       }},
      {"ForeignTitlesAmongThem",
       [](Text& t) {
         for (size_t i = 20; i < t.lines.size(); i += 37)
           t.lines.insert(t.lines.begin() + long(i), "--- f.bin (" + std::to_string(i * 7 % 1000) + "/1200) ---");
       }},
      {"TitlesOfTheSameTextAmongThem",
       [](Text& t) {
         std::vector<std::string> titles;
         for (const auto& l : t.lines)
           if (l.starts_with("---")) titles.push_back(l);
         for (size_t i = 0; i < titles.size(); i += 3)
           t.lines.insert(t.lines.begin() + long(t.line(static_cast<unsigned>(i % 9), 30)), titles[titles.size() - 1 - i]);
       }},
  };
  for (const auto& c : kCases)
    for (Coding coding : kCodings) {
      SCOPED_TRACE(std::string(c.name) + " " + std::string(codingTitleWord(coding)));
      Text t(coding, 40000, 31, 50);
      c.damage(t);
      const auto files = decodeBytes(joinLines(t.lines));
      ASSERT_EQ(files.size(), 1u);
      EXPECT_EQ(files[0].result.outcome, Outcome::Ok);
      EXPECT_TRUE(files[0].data == t.data);
    }
}

// ---------------------------------------------------------------------------
// Through the calls: the stray copy restores the exact file, and is listed as
// repairable; the swapped blocks give no file and an error.

using namespace ish32::testing;

class BlockCheckCalls : public CallsTest {};

TEST_F(BlockCheckCalls, RestoreGivesTheExactFileOrNoFile) {
  const struct {
    const char* fault;
    int16_t code;
    const char* state;
  } kCases[] = {{"StrayCopyAndARecordLost", ISH32_OK, "repairable"},
                {"WholeBlocksSwapped", ISH32_CANNOT_CORRECT, "damaged"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fault);
    const Fault& f = *std::find_if(std::begin(kFaults), std::end(kFaults),
                                   [&](const Fault& x) { return std::string_view(x.name) == c.fault; });
    Text t(f.coding, f.size, f.seed, f.titles);
    f.damage(t);
    const std::string folder = mkdirIn(c.fault);
    const std::string text = folder + "/mail.txt";
    ish32::test::writeFile(text, joinLines(t.lines));

    std::string list(4096, ' ');
    ASSERT_EQ(IshFileList(text.c_str(), list.data(), int32_t(list.size())), ISH32_OK);
    list.resize(list.find('\0'));
    EXPECT_NE(list.find(std::string(c.state) + "\n"), std::string::npos) << list;

    EXPECT_EQ(Ish(0, (text + " /q").c_str()), c.code);
    if (c.code == ISH32_OK) {
      EXPECT_TRUE(ish32::test::readFile(folder + "/f.bin") == t.data);
      EXPECT_EQ(entriesOf(folder), (std::set<std::string>{"mail.txt", "f.bin"}));
    } else {
      EXPECT_EQ(entriesOf(folder), (std::set<std::string>{"mail.txt"}));
    }
  }
}

}  // namespace
}  // namespace ish32::test
