// Argument vectors against the library lines they become (or the usage
// error), and the texts the command shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "help.h"
#include "ish32.h"
#include "listing.h"
#include "messages.h"
#include "meter.h"
#include "options.h"

namespace ish32tool {
namespace {

using Args = std::vector<std::string>;

// One row of the success table: the arguments as a shell would hand them over, and the plan they
// must give. An empty string in lines stands for a job whose line is not made while parsing, so
// the vector still has one entry per job.
struct LineCase {
  Args args;
  Mode mode;
  std::vector<std::string> lines;  // one per job
};

// A file system in which no path exists, so the tests never depend on what the disk holds. exists
// has to be filled in, because calling an empty std::function throws. stdinIsTerminal keeps its
// default, which restore tests rely on to get Overwrite::Never.
Surroundings nowhere() {
  Surroundings s;
  s.exists = [](const std::string&) { return false; };
  return s;
}

// Keeps the order of the jobs, so one comparison with a vector checks their number, their order
// and their text.
std::vector<std::string> linesOf(const Plan& p) {
  std::vector<std::string> out;
  for (const Job& j : p.jobs) out.push_back(j.line);
  return out;
}

TEST(ToolOptions, ArgumentsBecomeLibraryLines) {
  // Starts with a blank so that it can follow a path directly. Options replace its parts in place:
  // -e turns /n into /e, --title-lines sets the number after /t, --os the third switch and -c the
  // last. The order stays the same whatever the order of the arguments; /f= goes before this part,
  // /mv and /YA after it.
  const std::string d = " /n /t50 /m /s7";  // what a create line holds by default
  const LineCase kCases[] = {
      // create: beside the input, every option once
      {{"notes.txt"}, Mode::Create, {"notes.txt" + d}},
      {{"a.txt", "dir/b c.txt"}, Mode::Create, {"a.txt" + d, "dir/b c.txt" + d}},
      {{"-o", "out dir", "-c", "sjis", "--os", "unix", "--title-lines", "0", "-e", "My File.lzh"},
       Mode::Create,
       {"My File.lzh /f=out dir /e /t0 /u /ss"}},
      {{"--output=o", "--coding=jis8", "--os=cpm", "--title-lines=7", "--escape", "x"},
       Mode::Create,
       {"x /f=o /e /t7 /c /s8"}},
      {{"-c", "jis7", "--os", "msdos", "x"}, Mode::Create, {"x /n /t50 /m /s7"}},
      // volumes: the fewest lines depend on the coding and the title lines, whatever their order
      {{"--volume-lines=400", "x"}, Mode::Create, {"x" + d + " /mv400"}},
      {{"--volume-lines", "82", "-c", "sjis", "x"}, Mode::Create, {"x /n /t50 /m /ss /mv82"}},
      {{"--volume-lines=81", "--title-lines=0", "-c", "sjis", "x"}, Mode::Create, {"x /n /t0 /m /ss /mv81"}},
      {{"--volume-lines=0", "x"}, Mode::Create, {"x" + d}},
      {{"-c", "nonkana", "--os", "os9", "x"}, Mode::Create, {"x /n /t50 /9 /sn"}},
      {{"-c", "shift_jis", "--os", "other", "x"}, Mode::Create, {"x /n /t50 /? /ss"}},
      {{"-c", "non-kana", "--os", "all", "x"}, Mode::Create, {"x /n /t50 /* /sn"}},
      {{"-ecsjis", "x"}, Mode::Create, {"x /e /t50 /m /ss"}},
      {{"-a", "all texts.ish", "x.bin", "y.bin"}, Mode::Create,
       {"x.bin" + d + " /YA all texts.ish", "y.bin" + d + " /YA all texts.ish"}},
      {{"--append", "/tmp/all.ish", "/home/u/a b"}, Mode::Create, {"/home/u/a b" + d + " /YA /tmp/all.ish"}},
      {{"-f", "--create", "x"}, Mode::Create, {"x" + d}},
      // after "--" a name may begin with "-", or look like a switch of the line form
      {{"--", "-odd.txt", "--list"}, Mode::Create, {"-odd.txt" + d, "--list" + d}},
      {{"--", "a.bin", "/tmp"}, Mode::Create, {"a.bin" + d, "/tmp" + d}},
      {{"-f", "a.bin", "--", "/n", "--"}, Mode::Create, {"a.bin" + d, "/n" + d, "--" + d}},
      {{"-r", "--stdout", "dir"}, Mode::Create, {"dir" + d}},
      {{"-o", "-", "x"}, Mode::Create, {"x" + d}},
      {{"--name", "x.bin", "-"}, Mode::Create, {"x.bin" + d}},
      {{"--name=x.bin", "-o", "out", "-"}, Mode::Create, {"x.bin /f=out" + d}},
      // restore: into the current folder unless -o says
      {{"-x", "mail.txt"}, Mode::Restore, {"mail.txt /f=. /q"}},
      {{"-d", "--", "-odd.ish"}, Mode::Restore, {"-odd.ish /f=. /q"}},
      {{"--extract", "-o", "out dir", "-p", "*.LZH", "--pattern", "READ ME.txt", "m a.txt"},
       Mode::Restore,
       {"m a.txt /f=out dir /q /Y *.LZH /Y READ ME.txt"}},
      {{"-x", "--overwrite=newer", "m"}, Mode::Restore, {"m /f=. /r"}},
      {{"-x", "--overwrite", "always", "m"}, Mode::Restore, {"m /f=. /a"}},
      {{"-x", "--overwrite=never", "m"}, Mode::Restore, {"m /f=. /q"}},
      {{"-x", "--overwrite=ask", "m"}, Mode::Restore, {"m /f=. /q"}},
      {{"-xf", "m"}, Mode::Restore, {"m /f=. /a"}},
      {{"-x", "-f", "--overwrite=newer", "m"}, Mode::Restore, {"m /f=. /r"}},
      {{"-x", "-o", "o", "-", "-v"}, Mode::Restore, {"- /f=o /q"}},
      {{"-rx", "dir"}, Mode::Restore, {"dir /f=. /q"}},
      // to standard output: the line is made once the folder it goes into first is
      {{"-x", "-o", "-", "m"}, Mode::Restore, {""}},
      {{"-x", "--stdout", "-"}, Mode::Restore, {""}},
      // listing: inputs only
      {{"-l", "a.ish", "-"}, Mode::List, {"", ""}},
      {{"--list", "--format=json", "a.ish"}, Mode::List, {""}},
      {{"-l", "--format", "text", "a.ish"}, Mode::List, {""}},
      // testing: inputs only
      {{"-t", "a.ish", "-"}, Mode::Test, {"", ""}},
      {{"--test", "-r", "-v", "dir"}, Mode::Test, {""}},
      // the library's own line form passes through
      {{"mail.log /f=out /a"}, Mode::Restore, {"mail.log /f=out /a"}},
      {{"notes.txt", "/n", "/m", "/s7"}, Mode::Create, {"notes.txt /n /m /s7"}},
      {{"/home/u/My", "Files/a.lzh", "/f=/tmp/out", "/t50", "/YA", "/tmp/all.ish"},
       Mode::Create,
       {"/home/u/My Files/a.lzh /f=/tmp/out /t50 /YA /tmp/all.ish"}},
      {{"news.txt", "/Y", "*.LZH", "/q"}, Mode::Restore, {"news.txt /Y *.LZH /q"}},
  };
  for (const LineCase& c : kCases) {
    // Brackets keep empty arguments and blanks inside an argument visible when a row fails.
    std::string trace;
    for (const std::string& a : c.args) trace += "[" + a + "] ";
    SCOPED_TRACE(trace);
    const Parsed p = parseArguments(c.args, nowhere());
    // ASSERT leaves the whole test at the first row that does not parse, since its plan would mean
    // nothing; the EXPECT lines below let the remaining rows run.
    ASSERT_FALSE(p.error) << text(p.error->msg, Lang::English, p.error->arg, p.error->arg2);
    EXPECT_EQ(p.plan.mode, c.mode);
    EXPECT_EQ(linesOf(p.plan), c.lines);
    // A path or value that reads as a switch sets this flag without any usage error, so p.error
    // alone would not show it.
    for (const Job& j : p.plan.jobs) EXPECT_FALSE(j.unpassable);
  }
}

// Covers the fields of the plan and its jobs that the text of a line cannot show, such as the
// standard streams, the meter and the overwrite choice.
TEST(ToolOptions, WhatAJobKnowsBesideItsLine) {
  // The first "-" is the argument of -o and means standard output; the last one is the input and
  // means standard input.
  Parsed p = parseArguments({"-q", "-v", "--progress", "--fail-fast", "--name", "x.bin", "-o", "-", "-"}, nowhere());
  ASSERT_FALSE(p.error);
  EXPECT_TRUE(p.plan.quiet && p.plan.verbose && p.plan.failFast);
  EXPECT_EQ(p.plan.meter, Meter::Always);
  // Must stop the test on a mismatch, because jobs[0] is read next and indexing an empty vector is
  // undefined.
  ASSERT_EQ(p.plan.jobs.size(), 1u);
  EXPECT_TRUE(p.plan.jobs[0].fromStdin);
  EXPECT_TRUE(p.plan.jobs[0].toStdout);
  EXPECT_EQ(p.plan.jobs[0].input, "-");
  // Output to standard output leaves the folder empty, not "-".
  EXPECT_EQ(p.plan.jobs[0].outputFolder, "");

  // Of --progress and --no-progress the later one wins, without an error.
  p = parseArguments({"--progress", "--no-progress", "-f", "dir/x.txt"}, nowhere());
  EXPECT_EQ(p.plan.meter, Meter::Never);
  EXPECT_TRUE(p.plan.force);
  // Without -o a create job writes beside its input, so the folder is the directory part of
  // dir/x.txt. The line itself carries no /f= in that case.
  EXPECT_EQ(p.plan.jobs[0].outputFolder, "dir");
  EXPECT_FALSE(p.plan.lineForm);

  // restoring asks on a terminal, and elsewhere keeps what is there
  Surroundings terminal = nowhere();
  // The only difference from nowhere(), so the change from Never to Ask below comes from the
  // terminal alone.
  terminal.stdinIsTerminal = true;
  EXPECT_EQ(parseArguments({"-x", "m"}, terminal).plan.overwrite, Overwrite::Ask);
  EXPECT_EQ(parseArguments({"-x", "m"}, nowhere()).plan.overwrite, Overwrite::Never);
  // An explicit --overwrite beats the default that the terminal would give.
  EXPECT_EQ(parseArguments({"-x", "--overwrite=never", "m"}, terminal).plan.overwrite, Overwrite::Never);
  EXPECT_EQ(parseArguments({"-x", "-o", "o", "m"}, nowhere()).plan.jobs[0].outputFolder, "o");

  p = parseArguments({"-l", "--format=json", "-"}, nowhere());
  EXPECT_EQ(p.plan.format, Format::Json);
  EXPECT_TRUE(p.plan.jobs[0].fromStdin);
  // Version and help are set without any input name, whereas -v alone is a NoInput error in the
  // table of usage errors.
  EXPECT_TRUE(parseArguments({"-V"}, nowhere()).plan.version);
  // Help does not take effect the moment it is met: an unknown option after it still counts, and
  // the plan comes back with help unset.
  EXPECT_TRUE(parseArguments({"--help", "--bogus-later"}, nowhere()).plan.help == false);
  EXPECT_TRUE(parseArguments({"-h"}, nowhere()).plan.help);
}

TEST(ToolOptions, PathsThatALineCannotHoldAreToldPerJob) {
  // " /n" inside a path would read as a switch: that job cannot run, the others can
  const Parsed p = parseArguments({"ok.txt", "odd /n name.txt"}, nowhere());
  // Such a path is no usage error. The flag sits on the one job, so ok.txt can still run.
  ASSERT_FALSE(p.error);
  ASSERT_EQ(p.plan.jobs.size(), 2u);
  EXPECT_FALSE(p.plan.jobs[0].unpassable);
  EXPECT_TRUE(p.plan.jobs[1].unpassable);
  // The folder, the pattern and the append target end up in the line just as the input does, so a
  // switch inside any of them blocks the job too.
  for (const Args& a : {Args{"-o", "a /f=b", "x"}, Args{"-x", "-p", "x /q", "m"}, Args{"-a", "y /e", "x"}})
    EXPECT_TRUE(parseArguments(a, nowhere()).plan.jobs[0].unpassable) << a[1];
  // a blank before "/" that starts no switch is fine
  EXPECT_FALSE(parseArguments({"a /tmp/b"}, nowhere()).plan.jobs[0].unpassable);
  // The word "/tmp/b" fits no switch, so the blank before it stays part of the name and the
  // default switches follow as usual.
  EXPECT_EQ(parseArguments({"a /tmp/b"}, nowhere()).plan.jobs[0].line, "a /tmp/b" + std::string(" /n /t50 /m /s7"));
}

// Words before the first switch may be one name that the shell split at its blanks, or several
// files. What exists decides: the joined name goes first, then separate files if each of them
// exists, and otherwise the joined name again.
TEST(ToolOptions, TheLineFormTellsSeveralFilesFromOneNameWithBlanks) {
  std::set<std::string> there;
  Surroundings s;
  // Captures the set by reference, so each new value given to there changes what later calls find.
  // The set has to outlive s.
  s.exists = [&](const std::string& p) { return there.count(p) > 0; };
  // The joined name and both pieces exist here; the joined name wins and gives a single job.
  there = {"my notes.txt", "my", "notes.txt"};
  Parsed p = parseArguments({"my", "notes.txt", "/n"}, s);
  EXPECT_TRUE(p.plan.lineForm);
  EXPECT_EQ(linesOf(p.plan), (std::vector<std::string>{"my notes.txt /n"}));
  // "a.txt b.txt" does not exist but both pieces do, so each becomes a job and each gets all the
  // switches.
  there = {"a.txt", "b.txt"};
  p = parseArguments({"a.txt", "b.txt", "/n", "/u"}, s);
  EXPECT_EQ(linesOf(p.plan), (std::vector<std::string>{"a.txt /n /u", "b.txt /n /u"}));
  EXPECT_EQ(p.plan.jobs[1].input, "b.txt");
  // One missing piece is enough to fall back to a single joined name, even though a.txt exists.
  there = {"a.txt"};
  p = parseArguments({"a.txt", "b.txt", "/n"}, s);
  EXPECT_EQ(linesOf(p.plan), (std::vector<std::string>{"a.txt b.txt /n"}));
  // absolute paths are no switches; a line that does not read goes to the library as it is
  p = parseArguments({"/tmp/x", "/usr/y"}, s);
  EXPECT_FALSE(p.plan.lineForm);
  EXPECT_EQ(p.plan.jobs.size(), 2u);
  // /n belongs to creating and /q to restoring, so the line has no single meaning. It is marked
  // unreadable and kept unchanged instead of being turned into a usage error.
  p = parseArguments({"a.txt /n /q"}, s);
  EXPECT_TRUE(p.plan.lineForm);
  EXPECT_TRUE(p.plan.jobs[0].unreadable);
  EXPECT_EQ(p.plan.jobs[0].line, "a.txt /n /q");
  for (const char* w : {"/n", "/e", "/f=x", "/YA", "/Y", "/t50", "/s8", "/?", "/*", "/r", "/a", "/q"})
    EXPECT_TRUE(isLineSwitch(w)) << w;
  // The whole word has to fit a switch, not just its start: "/nope" begins like /n and "/t5/x"
  // like /t5, yet both are paths.
  for (const char* w : {"/tmp/x", "/usr", "/a.txt", "/nope", "n", "/t5/x"}) EXPECT_FALSE(isLineSwitch(w)) << w;
}

// arg is the word that the message quotes, and is empty where the message needs none. The second
// argument of a message is not compared.
struct ErrorCase {
  Args args;
  Msg msg;
  std::string arg;
};

// Unknown options and missing arguments are reported as typed, with a bundle taken apart: "-xz"
// names "-z". Conflicts and options of the wrong mode are reported by long name, so "-x" shows as
// "--extract". Which of two modes is named does not follow the command line: "-t -x" and "-x -l"
// both name "--extract".
TEST(ToolOptions, UsageErrors) {
  // The volume rows are the counterpart of those that pass: 81 lines are too few for sjis with the
  // default title lines, while 82 are enough. A bare "/tmp" beside options counts as a line switch
  // and is refused; after "--" the same word is a plain name.
  const ErrorCase kCases[] = {
      {{"--bogus"}, Msg::UnknownOption, "--bogus"},
      {{"--bogus=1", "x"}, Msg::UnknownOption, "--bogus"},
      {{"-z", "x"}, Msg::UnknownOption, "-z"},
      {{"-xz", "m"}, Msg::UnknownOption, "-z"},
      {{"-zx", "m"}, Msg::UnknownOption, "-z"},
      {{"x", "-o"}, Msg::MissingArgument, "-o"},
      {{"x", "--output"}, Msg::MissingArgument, "--output"},
      {{"x", "-xp"}, Msg::MissingArgument, "-p"},
      {{"--quiet=1", "x"}, Msg::NoArgumentWanted, "--quiet"},
      {{"-c", "utf8", "x"}, Msg::BadValue, "utf8"},
      {{"--os=beos", "x"}, Msg::BadValue, "beos"},
      {{"--title-lines", "x5", "x"}, Msg::BadCount, "x5"},
      {{"--title-lines=-1", "x"}, Msg::BadCount, "-1"},
      {{"--title-lines", "", "x"}, Msg::BadCount, ""},
      {{"--volume-lines=4x", "x"}, Msg::BadVolumeLines, "4x"},
      {{"--volume-lines=", "x"}, Msg::BadVolumeLines, ""},
      {{"--volume-lines=80", "x"}, Msg::TooFewVolumeLines, "80"},
      {{"-c", "sjis", "--volume-lines=81", "x"}, Msg::TooFewVolumeLines, "81"},
      {{"--title-lines=2", "--volume-lines=140", "x"}, Msg::TooFewVolumeLines, "140"},
      {{"-x", "--volume-lines=400", "m"}, Msg::OnlyCreate, "--volume-lines"},
      {{"-x", "--overwrite=maybe", "m"}, Msg::BadValue, "maybe"},
      {{"-l", "--format=xml", "m"}, Msg::BadValue, "xml"},
      {{"-x", "-l", "m"}, Msg::Together, "--extract"},
      {{"--create", "-x", "m"}, Msg::Together, "--create"},
      {{"-l", "-t", "m"}, Msg::Together, "--list"},
      {{"-t", "-x", "m"}, Msg::Together, "--extract"},
      {{"-a", "all.ish", "-o", "d", "x"}, Msg::Together, "--append"},
      {{"-x", "-c", "sjis", "m"}, Msg::OnlyCreate, "--coding"},
      {{"-x", "-e", "m"}, Msg::OnlyCreate, "--escape"},
      {{"-l", "--title-lines", "3", "m"}, Msg::OnlyCreate, "--title-lines"},
      {{"-t", "-c", "sjis", "m"}, Msg::OnlyCreate, "--coding"},
      {{"-l", "--os", "unix", "m"}, Msg::OnlyCreate, "--os"},
      {{"-x", "-a", "f", "m"}, Msg::OnlyCreate, "--append"},
      {{"-x", "--name", "n", "-"}, Msg::OnlyCreate, "--name"},
      {{"-p", "*.txt", "x"}, Msg::OnlyRestore, "--pattern"},
      {{"--overwrite=never", "x"}, Msg::OnlyRestore, "--overwrite"},
      {{"--format=json", "x"}, Msg::OnlyList, "--format"},
      {{"-t", "--format=json", "x"}, Msg::OnlyList, "--format"},
      {{"-t", "-p", "*.txt", "m"}, Msg::OnlyRestore, "--pattern"},
      {{"-l", "-o", "d", "m"}, Msg::NotWith, "--output"},
      {{"-l", "-f", "m"}, Msg::NotWith, "--force"},
      {{"-l", "--stdout", "m"}, Msg::NotWith, "--stdout"},
      {{"-t", "-o", "-", "m"}, Msg::NotWith, "--output"},
      {{"-t", "-f", "m"}, Msg::NotWith, "--force"},
      {{"--stdout", "-o", "d", "x"}, Msg::Together, "--stdout"},
      {{"-a", "all.ish", "--stdout", "x"}, Msg::Together, "--append"},
      {{"-x", "--stdout", "-r", "d"}, Msg::Together, "--stdout"},
      {{}, Msg::NoInput, ""},
      {{"-v"}, Msg::NoInput, ""},
      {{"--name", "x", "-", "-"}, Msg::StdinTwice, ""},
      {{"-"}, Msg::StdinNeedsName, ""},
      {{"--name", "x", "a.txt"}, Msg::NameWithoutStdin, ""},
      {{"--name", "d/x", "-"}, Msg::NameWithSlash, "d/x"},
      {{"--name", "..", "-"}, Msg::NameWithSlash, ".."},
      {{"-x", "-o", "-", "m", "n"}, Msg::StdoutOneText, ""},
      {{"-v", "notes.txt", "/n"}, Msg::LineSwitchMixed, "/n"},
      {{"-v", "a.bin", "/tmp"}, Msg::LineSwitchMixed, "/tmp"},
      // a "--" that is an option's argument ends nothing
      {{"-o", "--", "x", "/n"}, Msg::LineSwitchMixed, "/n"},
      {{"-x", "--pattern", "--", "m", "/q"}, Msg::LineSwitchMixed, "/q"},
      {{""}, Msg::EmptyArgument, ""},
      {{"-o", "", "x"}, Msg::EmptyArgument, ""},
  };
  for (const ErrorCase& c : kCases) {
    std::string trace;
    for (const std::string& a : c.args) trace += "[" + a + "] ";
    SCOPED_TRACE(trace);
    const Parsed p = parseArguments(c.args, nowhere());
    // Has to be an ASSERT, because the next lines read through p.error and need an error to be
    // there.
    ASSERT_TRUE(p.error);
    EXPECT_EQ(p.error->msg, c.msg) << text(p.error->msg, Lang::English, p.error->arg, p.error->arg2);
    EXPECT_EQ(p.error->arg, c.arg);
  }
}

// Reads in binary so that line ends stay as they are. A file that cannot be opened gives an empty
// string and no error, so callers have to check for that.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ToolTexts, HelpAndCompletionKnowEveryOption) {
  const std::string completion = readFile(ISH32_COMPLETION_FILE);
  // Stops at once if the script could not be read; otherwise every option would be reported as
  // missing from it.
  ASSERT_FALSE(completion.empty());
  for (Lang lang : {Lang::English, Lang::Japanese}) {
    const std::string help = helpText(lang);
    // The names come without their dashes, which is why "--" is put in front for the search. A new
    // option fails here until both help texts and the completion script mention it.
    for (const std::string& o : longOptionNames()) {
      EXPECT_NE(help.find("--" + o), std::string::npos) << o;
      // There is one completion script for both languages, so one pass over it is enough.
      if (lang == Lang::English) {
        EXPECT_NE(completion.find("--" + o), std::string::npos) << o;
      }
    }
    // The newline and the blanks pin each status to the start of its own line, so "1" is not found
    // inside "130". A shell reports 130 for a process ended by SIGINT, 128 + 2. The two line form
    // examples are also rows of the success table, so what the help shows is known to parse.
    for (const char* s : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  64 ", "\n  130 ", "'mail.log /f=out /a'", "notes.txt /n /m /s7",
                          "-o - - < x.bin | ish32 -x -o out -"})
      EXPECT_NE(help.find(s), std::string::npos) << s;
  }
  // Each list must stand in the script as one run in exactly this order, so a value added to an
  // option also changes the string here.
  for (const char* v : {"jis7 jis8 sjis nonkana", "msdos unix cpm os9 other all", "never newer always ask",
                        "text json"})
    EXPECT_NE(completion.find(v), std::string::npos) << v;
}

TEST(ToolTexts, EveryMessageInBothLanguagesAndNoBareConstantNames) {
  // Walks the enum by number, so it covers just the messages from UnknownOption to MeterLeft. One
  // added before the first or after the last would escape the check.
  for (int m = int(Msg::UnknownOption); m <= int(Msg::MeterLeft); ++m) {
    EXPECT_FALSE(text(Msg(m), Lang::English).empty()) << m;
    EXPECT_FALSE(text(Msg(m), Lang::Japanese).empty()) << m;
    // Equal texts would mean that a message was left untranslated.
    EXPECT_NE(text(Msg(m), Lang::English), text(Msg(m), Lang::Japanese)) << m;
  }
  // Fixes the order of the arguments: the value comes first, the option it was given to second.
  EXPECT_EQ(text(Msg::BadValue, Lang::English, "utf8", "--coding"), "'utf8' is not a value of --coding");
  // Matches a text made up solely of capitals and underscores, which is how a constant's name
  // would look if it were shown in place of a message.
  const std::regex bare("^[A-Z_]+$");
  for (int c = 0x8005; c <= 0x8031; ++c) {
    for (Lang lang : {Lang::English, Lang::Japanese}) {
      // Results are signed 16-bit numbers, so 0x8005 becomes -32763 in the cast.
      const std::string t = resultText(int16_t(c), lang);
      EXPECT_FALSE(std::regex_match(t, bare)) << std::hex << c << " " << t;
    }
  }
  EXPECT_EQ(resultText(ISH32_NOT_ARCHIVE_FILE, Lang::English), "no ISH text found");
  EXPECT_EQ(resultText(ISH32_NOT_ARCHIVE_FILE, Lang::Japanese), "ISHテキストが見つかりません");
  // A result without a text shows its four hex digits. The negative value must not be widened on
  // the way, or it would print as ffff8021.
  EXPECT_EQ(resultText(int16_t(0x8021), Lang::English), "unknown result (8021)");
  EXPECT_EQ(exitStatusOf(ISH32_OK), 0);
  EXPECT_EQ(exitStatusOf(ISH32_ALREADY_EXIST), 1);
  EXPECT_EQ(exitStatusOf(ISH32_NOT_EXIST), 1);
  EXPECT_EQ(exitStatusOf(ISH32_DISK_FULL), 2);
  EXPECT_EQ(exitStatusOf(ISH32_CANNOT_CORRECT), 2);
  EXPECT_EQ(exitStatusOf(ISH32_COMMAND_NAME), 64);
  // A result that has no text still counts as a failure, with the same status as a full disk.
  EXPECT_EQ(exitStatusOf(int16_t(0x8021)), 2);
}

TEST(ToolTexts, TheLanguageIsThatOfTheSystemsOwnTexts) {
  // the catalogs of the system's texts there are, as on Debian with libc-l10n
  const std::set<std::string> catalogs = {"ja", "en_GB", "fr", "pt_BR"};
  // Stands in for a lookup of the installed catalogs. It matches whole names, so "en" is not found
  // although "en_GB" is.
  const auto has = [&](const std::string& name) { return catalogs.count(name) > 0; };
  // A null language means that LANGUAGE is not set; an empty one must have the same effect.
  struct Case {
    const char* loaded;    // as setlocale(LC_MESSAGES, nullptr) names it
    const char* language;  // LANGUAGE
    Lang lang;
  };
  // The search tries a name, then its language alone: "ja_JP:en" finds no ja_JP but finds ja. In
  // "en:ja" there is no en catalog, so ja is reached. In "de:fr:ja" de is skipped and fr ends the
  // search; the tool has no French texts, so it speaks English. A C inside the list ends the
  // search as well. Only the plain names C and POSIX switch LANGUAGE off; C.UTF-8 does not.
  const Case kCases[] = {
      {"ja_JP.UTF-8", nullptr, Lang::Japanese},
      {"ja_JP.SJIS", "", Lang::Japanese},
      {"ja_JP.eucJP@x", nullptr, Lang::Japanese},
      {"ja", nullptr, Lang::Japanese},
      {"jv_ID.UTF-8", nullptr, Lang::English},
      {"en_US.UTF-8", nullptr, Lang::English},
      // a locale that could not be loaded leaves C, whatever LANG said
      {"C", nullptr, Lang::English},
      {nullptr, nullptr, Lang::English},
      // LANGUAGE goes first, but not under C or POSIX; a language without a catalog is passed over
      {"C.UTF-8", "ja", Lang::Japanese},
      {"en_US.UTF-8", "ja_JP:en", Lang::Japanese},
      {"ja_JP.UTF-8", "en_GB:ja", Lang::English},
      {"ja_JP.UTF-8", "en:ja", Lang::Japanese},
      {"ja_JP.UTF-8", "de:fr:ja", Lang::English},
      {"ja_JP.UTF-8", "C:ja", Lang::English},
      {"C", "ja", Lang::English},
      {"POSIX", "ja", Lang::English},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(languageOf(c.loaded, c.language, has), c.lang)
        << (c.loaded ? c.loaded : "null") << " / " << (c.language ? c.language : "null");
  // without the Japanese catalog the system's texts are English, and so are ours
  EXPECT_EQ(languageOf("ja_JP.UTF-8", nullptr, [](const std::string&) { return false; }), Lang::English);
}

TEST(ToolTexts, MeterLine) {
  // 42 bytes in 2 seconds are 21 a second, so the other 58 need about 2.8 seconds, shown as 0:03.
  // The percentage is padded to three digits, which keeps the line from shifting between 42% and
  // 100%.
  EXPECT_EQ(meterText("big.bin", 42, 100, 2.0, Lang::English, 80), "ish32: big.bin   42%  0.0 MB/s  0:03 left");
  // A megabyte is 1,000,000 bytes here: 50,000,000 in 2 seconds give 25.0 MB/s, and the same
  // amount remains for another 2 seconds.
  EXPECT_EQ(meterText("big.bin", 50000000, 100000000, 2.0, Lang::Japanese, 80),
            "ish32: big.bin   50%  25.0 MB/s  残り 0:02");
  // Once everything is done the time left is dropped, not shown as 0:00.
  EXPECT_EQ(meterText("big.bin", 100, 100, 2.0, Lang::English, 80), "ish32: big.bin  100%  0.0 MB/s");
  // without a total: bytes so far
  EXPECT_EQ(meterText("(standard input)", 3000000, 0, 1.0, Lang::English, 80),
            "ish32: (standard input)  3.0 MB  3.0 MB/s");
  // a narrow terminal cuts the name, never the figures
  const std::string narrow = meterText(std::string(100, 'n'), 1, 2, 1.0, Lang::English, 40);
  // The width is a limit on the whole line, prefix and figures included; the dots that mark the
  // cut name count towards it too.
  EXPECT_LE(narrow.size(), 40u);
  EXPECT_NE(narrow.find("...   50%"), std::string::npos) << narrow;
  // 72,000 bytes in 7200 seconds are 10 a second, and the remaining 72,000 take another 7200
  // seconds. That is shown with hours, as 2:00:00, not as 120 minutes.
  EXPECT_EQ(meterText("x", 7200 * 10, 7200 * 20, 7200.0, Lang::English, 80), "ish32: x   50%  0.0 MB/s  2:00:00 left");
}

TEST(ToolTexts, ListingLinesAndJson) {
  // In a POSIX TZ value the sign counts westwards, so JST-9 is nine hours ahead of UTC. The
  // setting stays in force for the rest of the process.
  setenv("TZ", "JST-9", 1);
  // Makes the C library take up the new TZ now; not every conversion to local time rereads it by
  // itself.
  tzset();
  ListedFile f;
  f.name = "a \"b\".txt";
  f.headerName = "a \"b\".txt";
  f.size = 3;
  // This is 22:08:10 UTC on 5 May 2024, so the expected local time falls on the next day and a
  // missing zone shift would show in the date too.
  f.mtime = 1714946890;
  f.system = "UNIX";
  f.coding = "jis7";
  f.state = ISH32_STATE_REPAIRABLE;
  f.repairedRecords = 2;
  const std::string line = tableLine(f);
  EXPECT_EQ(line, "         3 2024/05/06 07:08:10 UNIX             jis7       repairable a \"b\".txt\n");
  // Both searches give a column, so this keeps the heading right above the names when the width of
  // a column changes.
  EXPECT_EQ(tableHead().find("Name"), line.find("a \"b\""));
  EXPECT_EQ(isoTime(1714946890), "2024-05-06T07:08:10+09:00");
  EXPECT_EQ(jsonString("a\"\\\n\x01\xff" "日"), "\"a\\\"\\\\\\u000a\\u0001\\ufffd日\"");
  const std::string json = jsonSource("m.txt", {f}, std::nullopt, "UTF-8");
  EXPECT_NE(json.find("\"name\": \"a \\\"b\\\".txt\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"long_name\": null"), std::string::npos);
  EXPECT_NE(json.find("\"time\": \"2024-05-06T07:08:10+09:00\""), std::string::npos);
  EXPECT_NE(json.find("\"state\": \"repairable\", \"repaired_records\": 2"), std::string::npos);
  // names in Shift-JIS come out as UTF-8
  f.name = "\x93\xfa\x96\x7b.txt";
  EXPECT_NE(jsonSource("m", {f}, std::string("x"), "CP932").find("\"name\": \"日本.txt\""), std::string::npos);
  // A source without files still has the files key, with an empty list, so a reader of the JSON
  // need not test for it.
  EXPECT_EQ(jsonSource("m", {}, std::string("no ISH text found"), "UTF-8"),
            "{\"source\": \"m\", \"error\": \"no ISH text found\", \"files\": []}");
}

}  // namespace
}  // namespace ish32tool
