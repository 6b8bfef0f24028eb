// IshGetRunning seen from other processes: while a call runs, after it, and
// after a holder was killed in the middle of one.
#include <signal.h>
#include <sys/wait.h>

#include "calls_support.h"
#include "ish32.h"

namespace ish32 {
namespace {

using namespace ish32::testing;

// IshGetRunning() as another process sees it.
int runningSeenByAnotherProcess() {
  // The child leaves by _exit, so it runs none of the test program's exit handlers and flushes no
  // copied output. Its exit status carries the answer, 0 or 1; -1 means it did not end normally.
  pid_t pid = fork();
  if (pid == 0) _exit(IshGetRunning() != 0 ? 1 : 0);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The -1 marks a look that never took place, so it cannot pass for idle (0) or busy (1).
struct Seen {
  int calls = 0;
  int inProcess = -1;
  int otherProcess = -1;
};

int lookFromInside(uint64_t, uint64_t, void* user) {
  Seen* seen = static_cast<Seen*>(user);
  // Only the first progress report looks around; later ones are just counted, which spares a fork
  // for each. Returning 1 lets the call go on.
  if (seen->calls++ > 0) return 1;
  seen->inProcess = IshGetRunning() != 0;
  seen->otherProcess = runningSeenByAnotherProcess();
  return 1;
}

class CallsRunning : public CallsTest {
 protected:
  void TearDown() override {
    IshSetProgressCallback(nullptr, nullptr);
    CallsTest::TearDown();
  }
  std::string bigInput() {
    std::string p = path("big.bin");
    std::string data(1 << 20, '\0');
    // Gives varied bytes that are the same on every run: index 0 yields 0x00 and index 1 yields
    // 0xBB.
    for (size_t i = 0; i < data.size(); ++i) data[i] = char((i * 2654435761u) >> 13);
    writeFile(p, data);
    return p;
  }
};

TEST_F(CallsRunning, BusyWhileACallRunsAndIdleOtherwise) {
  EXPECT_EQ(IshGetRunning(), 0);
  EXPECT_EQ(runningSeenByAnotherProcess(), 0);
  std::string in = bigInput();
  // The order matters: the first round creates big.ish, which the second one restores.
  for (const char* switches : {" /n /m /s7", ""}) {
    SCOPED_TRACE(switches[0] ? "create" : "restore");
    Seen seen;
    IshSetProgressCallback(lookFromInside, &seen);
    std::string line = switches[0] ? in + switches : path("big.ish") + " /f=" + mkdirIn("out") + " /a";
    ASSERT_EQ(Ish(0, line.c_str()), ISH32_OK);
    EXPECT_GT(seen.calls, 0);
    EXPECT_EQ(seen.inProcess, 1);
    EXPECT_EQ(seen.otherProcess, 1);
    EXPECT_EQ(IshGetRunning(), 0);
    EXPECT_EQ(runningSeenByAnotherProcess(), 0);
  }
}

TEST_F(CallsRunning, AKilledHolderLeavesNothingBusy) {
  std::string in = bigInput();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    // A lambda passed as a plain function pointer cannot capture, but it can use a static
    // variable.
    static int fd;
    fd = ready[1];
    IshSetProgressCallback([](uint64_t, uint64_t, void*) {
      char c = 'x';
      if (write(fd, &c, 1) == 1) pause();  // stays inside the call until killed
      return 1;
    }, nullptr);
    Ish(0, (in + " /n /m /s7").c_str());
    _exit(0);
  }
  // With the parent's copy of the write end closed, the read below returns 0 if the child dies
  // early, instead of waiting forever.
  close(ready[1]);
  char c = 0;
  // Blocks until the child reports from inside its progress callback, so the busy check cannot run
  // too soon.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(IshGetRunning(), 1);
  kill(pid, SIGKILL);
  int status = 0;
  // Waits until the child is really gone; kill alone returns before that, and the idle check could
  // come too early.
  waitpid(pid, &status, 0);
  close(ready[0]);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(IshGetRunning(), 0);
  // and the next call runs and lets go as usual
  EXPECT_EQ(Ish(0, (in + " /n /m /s7").c_str()), ISH32_OK);
  EXPECT_EQ(IshGetRunning(), 0);
  // the killed call left no temporary file
  EXPECT_EQ(entriesOf(dir_), (std::set<std::string>{"big.bin", "big.ish", "run"}));
}

TEST_F(CallsRunning, VersionAndTheCallsWithoutAJob) {
  EXPECT_EQ(IshGetVersion(), 37);
  // Filled with x, so the empty string checked below must have been written by the call.
  char buf[8] = "xxxxxxx";
  EXPECT_EQ(IshConfigDialog(0, buf, 0), ISH32_NOT_SUPPORT);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_STREQ(IshGetResultText(ISH32_NOT_ARCHIVE_FILE), "NOT_ARCHIVE_FILE");
  EXPECT_STREQ(IshGetResultText(ISH32_CANNOT_CORRECT), "エラー訂正不可");
  // An unknown code gives an empty string, not a null pointer.
  EXPECT_STREQ(IshGetResultText(int16_t(0x8021)), "");
  EXPECT_EQ(Ish(0, nullptr), ISH32_COMMAND_NAME);
  EXPECT_EQ(Ish(0, "a.txt /n /q"), ISH32_COMMAND_NAME);
}

}  // namespace
}  // namespace ish32
