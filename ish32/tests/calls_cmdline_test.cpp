// The command line of Ish(): the lines the program and its batch write, in
// this platform's path form, and the lines that must be refused.
#include <gtest/gtest.h>

#include "cmdline.h"

namespace ish32 {
namespace {

struct GrammarCase {
  const char* line;
  bool create;
  const char* input;
  const char* folder;  // nullptr: none
  const char* append;  // nullptr: none
  unsigned title;
  uint8_t os;
  Coding coding;
  bool escape;
  SamePolicy same;
  std::vector<std::string> patterns;
};

const GrammarCase kReadable[] = {
    // the four worked examples of the command builder
    {"/data/MEMO.TXT /n /m /s7", true, "/data/MEMO.TXT", nullptr, nullptr, 50, os::MsDos,
     Coding::Jis7, false, SamePolicy::Ask, {}},
    {"/home/u/My Documents/report-final.doc /f=/srv/OUT /e /t50 /u /ss", true,
     "/home/u/My Documents/report-final.doc", "/srv/OUT", nullptr, 50, os::Unix,
     Coding::ShiftJis, true, SamePolicy::Ask, {}},
    {"/data/A.LZH /f=/out /n /m /s7 /YA /ish/ALL.ISH", true, "/data/A.LZH", "/out",
     "/ish/ALL.ISH", 50, os::MsDos, Coding::Jis7, false, SamePolicy::Ask, {}},
    {"/mail/NEWS.TXT /a /Y *.LZH /Y README.DOC", false, "/mail/NEWS.TXT", nullptr, nullptr, 50,
     os::MsDos, Coding::Jis7, false, SamePolicy::Replace, {"*.LZH", "README.DOC"}},
    // the batch: restore, create and append lines, folders with a trailing "/"
    {"/home/u/in/a.ish /f=/home/u/in/ /q", false, "/home/u/in/a.ish", "/home/u/in/", nullptr,
     50, os::MsDos, Coding::Jis7, false, SamePolicy::Ask, {}},
    {"/home/u/work/memo.txt /f=/home/u/work/ /n /m /s7", true, "/home/u/work/memo.txt",
     "/home/u/work/", nullptr, 50, os::MsDos, Coding::Jis7, false, SamePolicy::Ask, {}},
    {"/home/u/work/data.bin /f=/home/u/work/ /n /m /s7 /YA /home/u/work/memo.ish", true,
     "/home/u/work/data.bin", "/home/u/work/", "/home/u/work/memo.ish", 50, os::MsDos,
     Coding::Jis7, false, SamePolicy::Ask, {}},
    // blanks everywhere in paths, also where a blank is followed by "/"
    {"/home/u/My Files/a.lzh /f=/tmp/my out /t10 /c /s8", true, "/home/u/My Files/a.lzh",
     "/tmp/my out", nullptr, 10, os::CpM, Coding::Jis8, false, SamePolicy::Ask, {}},
    {"/home/u/x /tmp/a b.txt /n /? /sn", true, "/home/u/x /tmp/a b.txt", nullptr, nullptr, 50,
     os::Other, Coding::NonKana, false, SamePolicy::Ask, {}},
    {"/srv/in /mnt/data /r", false, "/srv/in /mnt/data", nullptr, nullptr, 50, os::MsDos,
     Coding::Jis7, false, SamePolicy::Newer, {}},
    {"/a/b /f=/x /ashes /a", false, "/a/b", "/x /ashes", nullptr, 50, os::MsDos, Coding::Jis7,
     false, SamePolicy::Replace, {}},
    {"/d/x.bin /YA /d/all files.ish /e /9 /ss", true, "/d/x.bin", nullptr, "/d/all files.ish",
     50, os::Os9, Coding::ShiftJis, true, SamePolicy::Ask, {}},
    {"/d/x.bin /t0 /* /s7", true, "/d/x.bin", nullptr, nullptr, 0, os::All, Coding::Jis7, false,
     SamePolicy::Ask, {}},
    {"/d/x.bin /t1 /u", true, "/d/x.bin", nullptr, nullptr, 1, os::Unix, Coding::Jis7, false,
     SamePolicy::Ask, {}},
    // patterns keep their blanks: "a; b" gives "a" and " b"
    {"/m/n.txt /q /Y a /Y  b", false, "/m/n.txt", nullptr, nullptr, 50, os::MsDos, Coding::Jis7,
     false, SamePolicy::Ask, {"a", " b"}},
    {"/m/n.txt /Y /abc", false, "/m/n.txt", nullptr, nullptr, 50, os::MsDos, Coding::Jis7, false,
     SamePolicy::Ask, {"/abc"}},
    // a relative input; a bare input; the last of one kind counts
    {"notes.txt /n /m /s7", true, "notes.txt", nullptr, nullptr, 50, os::MsDos, Coding::Jis7,
     false, SamePolicy::Ask, {}},
    {"mail.log", false, "mail.log", nullptr, nullptr, 50, os::MsDos, Coding::Jis7, false,
     SamePolicy::Ask, {}},
    {"a.txt /e /n /u /m /ss /s8", true, "a.txt", nullptr, nullptr, 50, os::MsDos, Coding::Jis8,
     false, SamePolicy::Ask, {}},
    {"a.ish /a /r", false, "a.ish", nullptr, nullptr, 50, os::MsDos, Coding::Jis7, false,
     SamePolicy::Newer, {}},
    // "/t" followed by a path is part of the path
    {"/x /tmp/y.txt /n", true, "/x /tmp/y.txt", nullptr, nullptr, 50, os::MsDos, Coding::Jis7,
     false, SamePolicy::Ask, {}},
    // Japanese (UTF-8) and a path starting with a switch-like word
    {"/home/u/日本語 ファイル.txt /f=/出力 /n /u /ss", true, "/home/u/日本語 ファイル.txt",
     "/出力", nullptr, 50, os::Unix, Coding::ShiftJis, false, SamePolicy::Ask, {}},
};

TEST(CallsGrammar, ReadsTheLinesOfTheProgramAndTheBatch) {
  for (const GrammarCase& c : kReadable) {
    SCOPED_TRACE(c.line);
    std::optional<Command> cmd = parseCommandLine(c.line);
    ASSERT_TRUE(cmd.has_value());
    EXPECT_EQ(cmd->create, c.create);
    EXPECT_EQ(cmd->input, c.input);
    EXPECT_EQ(cmd->folder.has_value(), c.folder != nullptr);
    if (c.folder && cmd->folder) {
      EXPECT_EQ(*cmd->folder, c.folder);
    }
    EXPECT_EQ(cmd->appendTo.has_value(), c.append != nullptr);
    if (c.append && cmd->appendTo) {
      EXPECT_EQ(*cmd->appendTo, c.append);
    }
    EXPECT_EQ(cmd->patterns, c.patterns);
    if (c.create) {
      EXPECT_EQ(cmd->titleInterval, c.title);
      EXPECT_EQ(cmd->os, c.os);
      EXPECT_EQ(cmd->coding, c.coding);
      EXPECT_EQ(cmd->escape, c.escape);
    } else {
      EXPECT_EQ(cmd->same, c.same);
    }
  }
}

TEST(CallsGrammar, RefusesLinesItCannotRead) {
  const char* kRefused[] = {
      "",                              // nothing
      " /n /m",                        // no input
      "a.txt /n /q",                   // create and restore switches mixed
      "a.txt /s7 /a",
      "a.txt /YA b.ish /r",
      "a.txt /e /Y *.txt",
      "a.txt /tabc /m",                // a count that is not a number
      "a.txt /t /m",
      "a.txt /t-5",
      "a.txt /t5x /m",
      "a.txt /t99999999999 /m",
      "a.txt /f= /n",                  // empty arguments
      "a.txt /n /YA ",
      "a.ish /Y ",
      "a.ish /Y /a",
      "a.txt /f=/x /f=/y /n",          // two folders, two append files
      "a.txt /YA x.ish /YA y.ish",
      "a.txt /n junk /m",              // text after a switch without argument
      "/home/u/x /a b/file.txt /a",    // (a path that reads as "/a" and text)
      "a.txt /mv /m",                  // volumes: no count, a bad one, text after it
      "a.txt /mv4x0",
      "a.txt /mv400 junk",
      "a.ish /mv400 /q",               // a create switch
  };
  for (const char* line : kRefused) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(parseCommandLine(line).has_value());
  }
}

// /mv: the most lines a volume, read like /t; a count too small for one
// block a volume (below 81, or below what the coding and the title lines
// need) is refused whatever the file, 0 is one text.
TEST(CallsGrammar, ReadsTheVolumeLines) {
  struct Case {
    const char* line;
    std::optional<unsigned> lines;  // nullopt: refused
    const char* input;
  };
  const Case cases[] = {
      {"a.bin /mv400", 400, "a.bin"},
      {"a.bin /n /mv81 /m", 81, "a.bin"},
      {"a.bin /mv0", 0, "a.bin"},
      {"a.bin /mv80", std::nullopt, nullptr},
      {"a.bin /mv1", std::nullopt, nullptr},
      {"a.bin /ss /mv81", std::nullopt, nullptr},  // shift-jis needs 82 with title lines every 50
      {"a.bin /mv82 /ss", 82, "a.bin"},
      {"a.bin /ss /t0 /mv81", 81, "a.bin"},
      {"a.bin /t2 /mv100", std::nullopt, nullptr},  // a title line after each line: twice the lines
      {"a.bin /mv400 /mv500", 500, "a.bin"},        // the last counts
      {"/x /mvdir/y.txt /n", 0, "/x /mvdir/y.txt"},  // a path
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<Command> cmd = parseCommandLine(c.line);
    ASSERT_EQ(cmd.has_value(), c.lines.has_value());
    if (!cmd) continue;
    EXPECT_TRUE(cmd->create);
    EXPECT_EQ(cmd->volumeLines, *c.lines);
    EXPECT_EQ(cmd->input, c.input);
  }
}

}  // namespace
}  // namespace ish32
