// Several processes placing files of the same names into one folder: a
// file or a rename of another process that comes in between is judged by
// the call's rule, as a file that was there from the start would be, and
// is never taken for a failure (a missing folder, a file left alone
// against -f).
#include <spawn.h>

#include "calls_support.h"
#include "process_support.h"

namespace ish32 {
namespace {

using namespace ish32::testing;

bool isOurs(const std::string& name) { return name[0] == '.' && name.find(".ish32-") != std::string::npos; }

class CallsRaces : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    in_ = mkdirIn("in");
    out_ = path("out");
    writeFile(in_ + "/abc.ish", readFile(vectorPath("encoded/abc.jis7.unix.ish")));  // abc.txt, "abc"
    writeFile(in_ + "/abc.txt", "abc");
  }
  std::string in_, out_;
};

TEST_F(CallsRaces, AnotherProcessInTheWayIsJudgedByTheRule) {
  const std::string theirs = "placed by another process\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;  // the output folder and the input follow
    const char* name;               // in out/
    const char* before;             // there before the call, or nullptr
    std::vector<std::string> env;
    int status;
    const char* after;  // the file once done; nullptr: the text a create makes
    const char* err;    // after "ish32: INPUT: out/NAME: "
  };
  const Case kCases[] = {
      {"-f, the old file replaced by another's rename as it is kept aside", {"-x", "-f"}, "abc.txt", "mine",
       {"ISH32_FAIL_FIRST=link:ENOENT"}, 0, "abc", ""},
      {"-f, another's file comes first", {"-x", "-f"}, "abc.txt", nullptr, {"ISH32_PLACE_BEFORE=linkat"}, 0, "abc",
       ""},
      {"-f, named temporary, another's file comes first", {"-x", "-f"}, "abc.txt", nullptr,
       {"ISH32_NO_TMPFILE=1", "ISH32_PLACE_BEFORE=renameat2"}, 0, "abc", ""},
      {"never, another's file comes first", {"-x"}, "abc.txt", nullptr, {"ISH32_PLACE_BEFORE=linkat"}, 1,
       theirs.c_str(), "there already; left alone (see -f and --overwrite)"},
      {"newer, another's newer file comes first", {"-x", "--overwrite=newer"}, "abc.txt", nullptr,
       {"ISH32_PLACE_BEFORE=linkat"}, 1, theirs.c_str(), "not older than the file in the text; left alone"},
      {"create -f, another's text comes first", {"-f"}, "abc.ish", nullptr, {"ISH32_PLACE_BEFORE=linkat"}, 0,
       nullptr, ""},
      {"create, another's text comes first", {}, "abc.ish", nullptr, {"ISH32_PLACE_BEFORE=linkat"}, 1,
       theirs.c_str(), "there already; left alone (see -f and --overwrite)"},
  };
  // the text a create makes, by a run alone
  const std::string ref = mkdirIn("ref");
  ASSERT_EQ(runToolWith({"-o", ref, in_ + "/abc.txt"}, {}, dir_).exitStatus, 0);
  const std::string made = readFile(ref + "/abc.ish");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    removeTree(out_);
    mkdirIn("out");
    const std::string target = out_ + "/" + c.name;
    if (c.before) writeFile(target, c.before);
    const bool create = c.args.empty() || c.args[0] != "-x";
    const std::string input = in_ + (create ? "/abc.txt" : "/abc.ish");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", out_, input});
    std::vector<std::string> env = c.env;
    env.push_back("LD_PRELOAD=" ISH32_KILLPOINT_PATH);
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    env.push_back("LC_ALL=C");
    const ChildEnd end = runToolWith(args, env, dir_);
    EXPECT_EQ(end.exitStatus, c.status);
    // told of the file it is about alone
    EXPECT_EQ(end.err, *c.err ? "ish32: " + target + ": " + c.err + "\n" : "");
    EXPECT_EQ(readFile(target), c.after ? std::string(c.after) : made);
    for (const std::string& n : entriesOf(out_)) EXPECT_FALSE(isOurs(n)) << n;
    EXPECT_EQ(entriesOf(out_), std::set<std::string>{c.name});
  }
}

// The same text restored by several processes at once into one folder,
// replacing whatever stands there: every one of them succeeds and says
// nothing, and every file is whole.
TEST_F(CallsRaces, ProcessesRestoringIntoOneFolderAtOnceAllSucceed) {
  std::string mail;
  std::vector<std::pair<std::string, std::string>> files;
  const std::string scratch = mkdirIn("scratch");
  for (int i = 0; i < 24; ++i) {
    const std::string name = "f" + std::to_string(i) + ".bin";
    const std::string bytes = "file " + std::to_string(i) + "\n" + std::string(size_t(i) * 37, char('a' + i % 26));
    writeFile(scratch + "/" + name, bytes);
    ASSERT_EQ(Ish(0, (scratch + "/" + name + " /u /t0").c_str()), ISH32_OK);
    mail += readFile(scratch + "/f" + std::to_string(i) + ".ish");
    files.emplace_back(name, bytes);
  }
  writeFile(in_ + "/mail.txt", mail);
  mkdirIn("out");
  constexpr int kProcesses = 8, kRounds = 4;
  std::string tool = ISH32_CLI_PATH, x = "-x", f = "-f", o = "-o", input = in_ + "/mail.txt";
  char* argv[] = {tool.data(), x.data(), f.data(), o.data(), out_.data(), input.data(), nullptr};
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<pid_t> pids;
    std::vector<std::string> errs;
    for (int k = 0; k < kProcesses; ++k) {
      errs.push_back(path("err" + std::to_string(k)));
      posix_spawn_file_actions_t fa;
      posix_spawn_file_actions_init(&fa);
      posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
      posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&fa, 2, errs.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      pid_t pid;
      ASSERT_EQ(posix_spawn(&pid, tool.c_str(), &fa, nullptr, argv, environ), 0);
      posix_spawn_file_actions_destroy(&fa);
      pids.push_back(pid);
    }
    for (int k = 0; k < kProcesses; ++k) {
      int st = 0;
      ASSERT_EQ(waitpid(pids[size_t(k)], &st, 0), pids[size_t(k)]);
      EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "process " << k << ": " << readFile(errs[size_t(k)]);
      EXPECT_EQ(readFile(errs[size_t(k)]), "") << "process " << k;
    }
    std::set<std::string> names;
    for (const auto& [name, bytes] : files) {
      EXPECT_EQ(readFile(out_ + "/" + name), bytes) << name;
      names.insert(name);
    }
    EXPECT_EQ(entriesOf(out_), names);
  }
}

}  // namespace
}  // namespace ish32
