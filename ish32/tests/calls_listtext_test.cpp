// The list text, read back the way the program reads it.
#include <gtest/gtest.h>

#include "listtext.h"

namespace ish32 {
namespace {

// What the program takes from a list: lines end at LF, lines 1-8 are the
// heading, from line 9 every odd line is a name until an odd line that
// begins with five hyphens.
struct ReadBack {
  std::vector<std::string> lines;
  std::vector<std::string> names;
  // Set only when the hyphens turn up where a name would stand; a list cut off before its closing
  // line leaves this false.
  bool closed = false;
};

ReadBack readLikeTheProgram(const std::string& text) {
  ReadBack r;
  size_t pos = 0;
  // A line counts only once its LF is found, so pos ends just past the last LF and equals the size
  // only when the text ends in one.
  for (size_t lf; (lf = text.find('\n', pos)) != std::string::npos; pos = lf + 1)
    r.lines.push_back(text.substr(pos, lf - pos));
  EXPECT_EQ(pos, text.size()) << "text after the last LF";
  for (size_t i = 8; i < r.lines.size(); i += 2) {
    if (r.lines[i].starts_with("-----")) {
      r.closed = true;
      EXPECT_EQ(i + 1, r.lines.size()) << "lines after the closing line";
      break;
    }
    r.names.push_back(r.lines[i]);
  }
  return r;
}

ListEntry entry(std::string name, uint64_t size, FileState state) {
  ListEntry e;
  e.name = std::move(name);
  e.size = size;
  e.mtime = time_t(1714946890);  // 2024-05-05T22:08:10Z
  e.system = "MS-DOS";
  e.coding = "jis7";
  e.state = state;
  return e;
}

TEST(CallsListText, HeadingEntriesAndClosingLine) {
  // JST-9 lies nine hours ahead of UTC, so 2024-05-05T22:08:10Z must be printed as 2024/05/06
  // 07:08:10. Without a fixed zone the exact line compared below would depend on the machine.
  setenv("TZ", "JST-9", 1);
  tzset();
  std::vector<ListEntry> entries = {entry("abc.txt", 3, FileState::Intact),
                                    entry("rand64k.bin", 65536, FileState::Repairable),
                                    entry("日本語.txt", 34, FileState::Damaged)};
  // An entry without a time must show dashes in the same column instead of a date.
  entries[2].mtime.reset();
  std::optional<std::string> text = buildListText("/home/u/mail.log", entries, 1023, "UTF-8");
  ASSERT_TRUE(text);
  ReadBack r = readLikeTheProgram(*text);
  // Eight heading lines, two for each of three entries and the closing line make 15: names at
  // indexes 8, 10 and 12, details at 9, 11 and 13, the hyphens at 14.
  ASSERT_EQ(r.lines.size(), 8u + 2 * 3 + 1);
  EXPECT_TRUE(r.closed);
  EXPECT_EQ(r.names, (std::vector<std::string>{"abc.txt", "rand64k.bin", "日本語.txt"}));
  EXPECT_NE(r.lines[2].find("/home/u/mail.log"), std::string::npos);
  EXPECT_NE(r.lines[3].find('3'), std::string::npos);
  EXPECT_EQ(r.lines[9], "         3 2024/05/06 07:08:10 MS-DOS           jis7       intact");
  EXPECT_NE(r.lines[11].find("65536"), std::string::npos);
  EXPECT_TRUE(r.lines[11].ends_with("repairable"));
  EXPECT_TRUE(r.lines[13].ends_with("damaged"));
  EXPECT_NE(r.lines[13].find("----/--/-- --:--:--"), std::string::npos);
  EXPECT_EQ(text->find('\r'), std::string::npos);
}

TEST(CallsListText, TooSmallDropsWholeEntriesAndKeepsTheClosingLine) {
  std::vector<ListEntry> entries;
  for (int i = 0; i < 40; ++i) entries.push_back(entry("file" + std::to_string(i) + ".bin", 100, FileState::Intact));
  // A limit of 1 MiB leaves room for all 40 entries; the check that this text exceeds 1023 bytes
  // proves that each limit below really forces a cut.
  std::optional<std::string> full = buildListText("in.txt", entries, 1u << 20, "UTF-8");
  ASSERT_TRUE(full);
  ASSERT_GT(full->size(), 1023u);
  for (size_t limit : {size_t(1023), size_t(700), size_t(400)}) {
    SCOPED_TRACE(limit);
    std::optional<std::string> text = buildListText("in.txt", entries, limit, "UTF-8");
    ASSERT_TRUE(text);
    EXPECT_LE(text->size(), limit);
    ReadBack r = readLikeTheProgram(*text);
    EXPECT_TRUE(r.closed);
    ASSERT_GT(r.names.size(), 0u);
    ASSERT_LT(r.names.size(), entries.size());
    for (size_t i = 0; i < r.names.size(); ++i) EXPECT_EQ(r.names[i], entries[i].name);
    // every listed name keeps its detail line
    EXPECT_EQ(r.lines.size(), 8 + 2 * r.names.size() + 1);
    EXPECT_NE(r.lines[3].find(std::to_string(r.names.size()) + " listed"), std::string::npos);
    // one more entry would not have fitted
    std::vector<ListEntry> fewer(entries.begin(), entries.begin() + long(r.names.size()) + 1);
    // Builds the list again with one entry more and ample room; its size must pass the limit, or
    // the cut came too early. The earlier check that fewer names than entries were listed keeps
    // the iterator in range.
    EXPECT_GT(buildListText("in.txt", fewer, 1u << 20, "UTF-8")->size(), limit);
  }
}

TEST(CallsListText, NoEntriesAndNoRoom) {
  std::optional<std::string> empty = buildListText("in.txt", {}, 1023, "UTF-8");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(readLikeTheProgram(*empty).closed);
  EXPECT_FALSE(buildListText("in.txt", {entry("a", 1, FileState::Intact)}, 40, "UTF-8"));
  // a long source is cut, at whole characters, rather than failing
  std::string longSource = "/";
  // 400 characters of three bytes and the slash make 1201 bytes, more than the whole limit of
  // 1023.
  for (int i = 0; i < 400; ++i) longSource += "あ";
  std::optional<std::string> cut = buildListText(longSource, {entry("a", 1, FileState::Intact)}, 1023, "UTF-8");
  ASSERT_TRUE(cut);
  EXPECT_LE(cut->size(), 1023u);
  ReadBack r = readLikeTheProgram(*cut);
  EXPECT_EQ(r.names, std::vector<std::string>{"a"});
  EXPECT_TRUE(r.lines[2].starts_with("Source: ...あ"));
  // The source may take a quarter of the limit, 1023 / 4 = 255 bytes, after the 8 bytes of
  // "Source: ", so at most 263.
  EXPECT_LE(r.lines[2].size(), 1023u / 4 + 8);
}

}  // namespace
}  // namespace ish32
