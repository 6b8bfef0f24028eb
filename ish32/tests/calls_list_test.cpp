// IshFileList and IshCheckArchive over real texts.
#include "calls_support.h"
#include "ish32.h"

namespace ish32 {
namespace {

using namespace ish32::testing;

// The result of one IshFileList call, with the buffer split at its first NUL. Keeping the part
// behind it lets a test see whether the call wrote there.
struct Listed {
  int16_t code;
  std::string text;  // up to the NUL
  std::string rest;  // what follows the NUL
  std::vector<std::string> lines;
};

// The buffer is one byte longer than the call is told and filled with spaces, so a NUL is there
// only if the call wrote it. It must lie within the given length, for 1023 at index 1022 at most.
// This is checked for failed calls too.
Listed listOf(const std::string& path, int32_t length = 1023) {
  std::string buffer(size_t(length) + 1, ' ');
  Listed l;
  l.code = IshFileList(path.c_str(), buffer.data(), length);
  size_t nul = buffer.find('\0');
  EXPECT_NE(nul, std::string::npos);
  if (nul == std::string::npos) return l;
  EXPECT_LT(nul, size_t(length));
  l.text = buffer.substr(0, nul);
  l.rest = buffer.substr(nul + 1);
  size_t pos = 0;
  // Only lines ended by a line feed are collected; a tail without one would show up in text alone.
  for (size_t lf; (lf = l.text.find('\n', pos)) != std::string::npos; pos = lf + 1)
    l.lines.push_back(l.text.substr(pos, lf - pos));
  return l;
}

class CallsList : public CallsTest {};

TEST_F(CallsList, ListsEveryFileWithItsState) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, std::string>> files;  // name, end of its detail line
  };
  const Case kCases[] = {
      {"encoded/pair.jis7.unix.ish", {{"abc.txt", "jis7       intact"}, {"one.bin", "jis7       intact"}}},
      {"encoded/text.sjis.msdos.ish", {{"readme.txt", "MS-DOS           shift_jis  intact"}}},
      {"encoded/jname.nkana.unix.ish", {{"日本語.txt", "UNIX             non-kana   intact"}}},
      {"damaged/D1-one-line-deleted.txt", {{"rand64k.bin", "repairable"}}},
      {"damaged/D4-mail-crlf.txt", {{"rand64k.bin", "intact"}}},
      {"damaged/D5-three-lines-one-block.txt", {{"rand64k.bin", "damaged"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Listed l = listOf(vectorPath(c.text));
    ASSERT_EQ(l.code, ISH32_OK);
    // A listing has 8 lines of heading, two for each file and a closing rule: 8 + 2 * 2 + 1 = 13
    // for the pair.
    ASSERT_EQ(l.lines.size(), 8 + 2 * c.files.size() + 1);
    EXPECT_NE(l.lines[2].find(c.text), std::string::npos);
    for (size_t i = 0; i < c.files.size(); ++i) {
      // The name comes first and its details on the next line, so the second file (i = 1) is at 10
      // and 11.
      EXPECT_EQ(l.lines[8 + 2 * i], c.files[i].first);
      EXPECT_TRUE(l.lines[9 + 2 * i].ends_with(c.files[i].second)) << l.lines[9 + 2 * i];
    }
    EXPECT_TRUE(l.lines.back().starts_with("-----"));
    EXPECT_TRUE(l.text.ends_with("\n"));
    EXPECT_EQ(l.rest.find_first_not_of(' '), std::string::npos);  // the buffer behind the NUL is untouched
  }
  Listed l = listOf(vectorPath("encoded/rand64k.jis7.unix.ish"));
  // The time shown is the input's mtime, 2024-05-05T22:08:10Z, nine hours on.
  EXPECT_EQ(l.lines[9], "     65536 2024/05/06 07:08:10 UNIX             jis7       intact");
}

TEST_F(CallsList, ASmallBufferDropsWholeEntries) {
  // many texts in one input
  std::string many;
  // Twelve texts of two files each make 24 entries.
  for (int i = 0; i < 12; ++i) many += readFile(vectorPath("encoded/pair.jis7.unix.ish"));
  writeFile(path("many.txt"), many);
  Listed full = listOf(path("many.txt"), 1 << 16);
  ASSERT_EQ(full.code, ISH32_OK);
  ASSERT_EQ(full.lines.size(), 8u + 2 * 24 + 1);
  Listed small = listOf(path("many.txt"), 600);
  ASSERT_EQ(small.code, ISH32_OK);
  EXPECT_LT(small.text.size(), 600u);
  // Heading and rule are 9 lines and each entry adds two, so an even count would mean an entry cut
  // in half. 13 lines, for example, are two whole entries.
  ASSERT_EQ(small.lines.size() % 2, 1u);
  size_t kept = (small.lines.size() - 9) / 2;
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, 24u);
  // The entries kept are the first ones, unchanged and in order.
  for (size_t i = 0; i < 2 * kept; ++i) EXPECT_EQ(small.lines[8 + i], full.lines[8 + i]);
  EXPECT_TRUE(small.lines.back().starts_with("-----"));
  EXPECT_EQ(IshFileList(path("many.txt").c_str(), nullptr, 100), ISH32_MORE_HEAP_MEMORY);
  char tiny[40];
  EXPECT_EQ(IshFileList(path("many.txt").c_str(), tiny, sizeof tiny), ISH32_MORE_HEAP_MEMORY);
  // When not even the heading fits, the buffer gets an empty string and no partial text.
  EXPECT_EQ(tiny[0], '\0');
}

TEST_F(CallsList, TextsWithoutIshData) {
  writeFile(path("plain.txt"), "nothing to see\n");
  EXPECT_EQ(listOf(path("plain.txt")).code, ISH32_NOT_ARCHIVE_FILE);
  EXPECT_EQ(listOf(path("missing.txt")).code, ISH32_CANNOT_OPEN);
  EXPECT_EQ(IshCheckArchive(path("plain.txt").c_str(), 0), 0);
  // The check accepts a text that is damaged but repairable (D1) and refuses one beyond repair
  // (D5), though IshFileList lists both.
  EXPECT_NE(IshCheckArchive(vectorPath("damaged/D1-one-line-deleted.txt").c_str(), 0), 0);
  EXPECT_EQ(IshCheckArchive(vectorPath("damaged/D5-three-lines-one-block.txt").c_str(), 0), 0);
}

TEST_F(CallsList, NamesInTheLocaleCharset) {
  setenv("ISH32_CHARSET", "CP932", 1);
  Listed l = listOf(vectorPath("encoded/jname.jis8.msdos.ish"));
  ASSERT_EQ(l.code, ISH32_OK);
  // The three characters of the name come out as two bytes each in CP932, while the extension
  // stays ASCII.
  EXPECT_EQ(l.lines[8], "\x93\xfa\x96\x7b\x8c\xea.txt");
}

}  // namespace
}  // namespace ish32
