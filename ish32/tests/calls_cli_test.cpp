// The ish32 tool in the library's line form: words joined into one line,
// the result in words on stderr, and the exit status by the result.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "calls_support.h"

extern char** environ;

namespace ish32 {
namespace {

using namespace ish32::testing;

struct ToolRun {
  // Stays -1 when the tool could not be started or was ended by a signal, a value no normal exit
  // gives, so such a run fails every status check here.
  int status = -1;
  std::string out, err;
};

// Runs the tool to its end with stdout and stderr sent to files in dir, which are read back only
// after waitpid. With files instead of pipes, long output cannot fill a buffer and block the tool
// while this side waits.
ToolRun runTool(const std::vector<std::string>& args, const std::string& dir) {
  ToolRun r;
  std::string outPath = dir + "/.stdout", errPath = dir + "/.stderr";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // With stdin at /dev/null, a question could never wait for an answer from whoever runs the
  // tests.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  std::string tool = ISH32_CLI_PATH;
  argv.push_back(tool.data());
  // argv takes non-const pointers into these strings, so the copy must be complete before the
  // first pointer is taken and must live until the spawn.
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, tool.c_str(), &fa, nullptr, argv.data(), environ) == 0) {
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  r.out = readFile(outPath);
  r.err = readFile(errPath);
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return r;
}

class CallsCli : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    // Set in this process because runTool hands its environ on to the tool.
    setenv("LC_ALL", "C", 1);  // the English messages
  }
  void TearDown() override {
    unsetenv("LC_ALL");
    CallsTest::TearDown();
  }
};

TEST_F(CallsCli, ExitStatusFollowsTheResult) {
  writeFile(path("my notes.txt"), "hello\n");
  writeFile(path("plain.txt"), "no ish\n");
  writeFile(path("d5.txt"), readFile(vectorPath("damaged/D5-three-lines-one-block.txt")));
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;  // expected in stderr ("" for nothing)
  };
  // The order matters: the first case makes "my notes.ish", the second finds it there, and the
  // sixth restores it into "out", a folder made while this table is built. The fourth mixes a
  // create switch, /n, with a restore switch, /q.
  const Case kCases[] = {
      // separate words are joined with one blank: "my notes.txt /n /m /s7"
      {{path("my"), "notes.txt", "/n", "/m", "/s7"}, 0, ""},
      // the output is there now and there is no terminal to ask: kept, a warning
      {{path("my notes.txt") + " /n /m /s7"}, 1, "my notes.ish: there already; left alone"},
      {{path("plain.txt"), "/a"}, 2, "plain.txt: no ISH text found"},
      {{path("my notes.txt"), "/n", "/q"}, 64, "the library line cannot be read"},
      {{path("d5.txt /a")}, 2, "d5.txt: the file rand64k.bin is damaged beyond repair; not restored"},
      {{path("my notes.ish"), "/f=" + mkdirIn("out"), "/a"}, 0, ""},
      {{}, 64, "no input given"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.empty() ? "(no words)" : c.args[0]);
    ToolRun r = runTool(c.args, dir_);
    EXPECT_EQ(r.status, c.status);
    // An empty err demands a silent stderr; other texts need only appear somewhere in it.
    if (*c.err) {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
  // The round trip: the text made by the first case gives the input's bytes back.
  EXPECT_EQ(readFile(path("out/my notes.txt")), "hello\n");
}

TEST_F(CallsCli, ListHelpAndVersion) {
  ToolRun v = runTool({"--version"}, dir_);
  EXPECT_EQ(v.status, 0);
  EXPECT_TRUE(v.out.starts_with("ish32 ")) << v.out;
  EXPECT_TRUE(v.out.ends_with("\nlibish32 0.37\n")) << v.out;
  ToolRun h = runTool({"--help"}, dir_);
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(h.out.find("--list"), std::string::npos);
  ToolRun l = runTool({"--list", vectorPath("encoded/pair.jis7.unix.ish")}, dir_);
  EXPECT_EQ(l.status, 0);
  // The blank before and the line end after make this match a whole name closing a line, not part
  // of a longer one.
  EXPECT_NE(l.out.find(" abc.txt\n"), std::string::npos);
  EXPECT_NE(l.out.find(" one.bin\n"), std::string::npos);
  ToolRun bad = runTool({"--list", path("missing")}, dir_);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("missing: No such file or directory"), std::string::npos);
}

}  // namespace
}  // namespace ish32
