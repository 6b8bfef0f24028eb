// Damage the format can mend that once ended in "cannot correct": a late
// header copy, a D line written twice, the V line swapped with the last data
// line of its block. Built from the shared vectors in every coding.
#include <gtest/gtest.h>

#include <functional>

#include "calls_support.h"
#include "damage_support.h"

namespace ish32::test {
namespace {

struct Gap {
  const char* name;
  std::function<void(VectorText&)> damage;
};

const Gap kGaps[] = {
    // lines 4 and 5: the third header copy behind the first data line
    {"HeaderCopyLate", [](VectorText& t) { std::swap(t.lines[t.headerLine(2)], t.lines[t.recordLine(0, 1)]); }},
    // the D line of the first block (not the last) twice in a row
    {"DLineTwice",
     [](VectorText& t) {
       const size_t d = t.dLine(0);
       t.lines.insert(t.lines.begin() + static_cast<long>(d) + 1, t.lines[d]);
     }},
    // the last data line of a full block and its V line
    {"VSwapped", [](VectorText& t) { std::swap(t.lines[t.recordLine(0, t.mode().P)], t.lines[t.vLine(0)]); }},
    // the same at the end of the text: the last data line and V of the last block
    {"VSwappedInLastBlock",
     [](VectorText& t) {
       const unsigned b = t.blocks() - 1;
       std::swap(t.lines[t.recordLine(b, t.rowsIn(b))], t.lines[t.vLine(b)]);
     }},
    // V and D swapped, with two data lines of the block lost: needs both
    {"VAndDSwappedTwoLost",
     [](VectorText& t) {
       std::swap(t.lines[t.vLine(1)], t.lines[t.dLine(1)]);
       const size_t a = t.recordLine(1, 9), b = t.recordLine(1, 30);
       t.lines.erase(t.lines.begin() + static_cast<long>(b));
       t.lines.erase(t.lines.begin() + static_cast<long>(a));
     }},
    // the D line behind the first data line of the next block
    {"DSwappedIntoNextBlock", [](VectorText& t) { std::swap(t.lines[t.dLine(2)], t.lines[t.recordLine(3, 1)]); }},
};

struct Text {
  const char* vector;
  Coding coding;
};
const Text kTexts[] = {
    {"encoded/rand64k.jis7.unix.ish", Coding::Jis7},
    {"encoded/rand64k.jis8.unix.ish", Coding::Jis8},
    {"encoded/rand64k.sjis.msdos.ish", Coding::ShiftJis},
    {"encoded/rand64k.nkana.unix.ish", Coding::NonKana},
};

TEST(RepairGaps, EveryCodingRestoresTheExactFileInOneAttempt) {
  for (const Text& x : kTexts) {
    for (const Gap& g : kGaps) {
      SCOPED_TRACE(std::string(x.vector) + " " + g.name);
      VectorText t(x.vector, "inputs/rand64k.bin", x.coding);
      g.damage(t);
      Result status;
      const auto files = decodeBytes(t.text(), &status);
      ASSERT_EQ(status.status, Status::Ok);
      ASSERT_EQ(files.size(), 1u);
      EXPECT_TRUE(files[0].result.good()) << int(files[0].result.outcome);
      EXPECT_TRUE(files[0].data == t.original);
    }
  }
}

using namespace ish32::testing;

class RepairGapCalls : public CallsTest {};

TEST_F(RepairGapCalls, RestoreSucceedsAndTheListShowsTheFileOnce) {
  const struct {
    const char* gap;
    const char* state;
  } kCases[] = {{"HeaderCopyLate", "intact"}, {"DLineTwice", "intact"}, {"VSwapped", "intact"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.gap);
    VectorText t("encoded/rand64k.jis7.unix.ish", "inputs/rand64k.bin", Coding::Jis7);
    for (const Gap& g : kGaps)
      if (std::string_view(g.name) == c.gap) g.damage(t);
    const std::string folder = mkdirIn(c.gap);
    const std::string text = folder + "/mail.txt";
    ish32::test::writeFile(text, t.text());

    std::string list(4096, ' ');
    ASSERT_EQ(IshFileList(text.c_str(), list.data(), int32_t(list.size())), ISH32_OK);
    list.resize(list.find('\0'));
    EXPECT_NE(list.find("Files : 1\n"), std::string::npos) << list;
    EXPECT_NE(list.find(std::string(c.state) + "\n"), std::string::npos) << list;

    ASSERT_EQ(Ish(0, (text + " /q").c_str()), ISH32_OK);
    EXPECT_TRUE(ish32::test::readFile(folder + "/rand64k.bin") == t.original);
    EXPECT_EQ(entriesOf(folder), (std::set<std::string>{"mail.txt", "rand64k.bin"}));
  }
}

}  // namespace
}  // namespace ish32::test
