// Inputs that are not regular files (a FIFO, a device, a socket) are refused
// at once, by every call and by the tool; a file that grows while it is
// read is read up to the size it had at the start.
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <functional>

#include "calls_support.h"
#include "process_support.h"

namespace ish32 {
namespace {

using namespace ish32::testing;

// Runs fn in a child that may take `seconds` at most: its result, or -1
// when it hung (or died).
int runBounded(const std::function<int16_t()>& fn, unsigned seconds = 10) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(seconds);
    const int16_t code = fn();
    _exit(static_cast<uint16_t>(code) & 0xFF);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  if (!WIFEXITED(st)) return -1;
  return WEXITSTATUS(st);
}

int low(int16_t code) { return static_cast<uint16_t>(code) & 0xFF; }

// The first block device there is, for a link to it (none in some containers).
std::string someBlockDevice() {
  for (const char* p : {"/dev/vda", "/dev/sda", "/dev/nvme0n1", "/dev/xvda", "/dev/loop0", "/dev/ram0"}) {
    struct stat st{};
    if (stat(p, &st) == 0 && S_ISBLK(st.st_mode)) return p;
  }
  return {};
}

bool makeSocket(const std::string& at) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (fd < 0 || at.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, at.c_str(), at.size() + 1);
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);  // the socket's name stays in the folder
  return ok;
}

class CallsInputs : public CallsTest {
 protected:
  void TearDown() override {
    IshSetProgressCallback(nullptr, nullptr);
    CallsTest::TearDown();
  }
};

TEST_F(CallsInputs, WhatIsNotARegularFileIsRefusedAtOnce) {
  struct Kind {
    const char* name;
    std::function<bool(const std::string&)> make;
  };
  const std::string block = someBlockDevice();
  const Kind kKinds[] = {
      {"fifo", [](const std::string& at) { return mkfifo(at.c_str(), 0600) == 0; }},
      {"char device", [](const std::string& at) { return symlink("/dev/zero", at.c_str()) == 0; }},
      {"block device",
       [&](const std::string& at) { return !block.empty() && symlink(block.c_str(), at.c_str()) == 0; }},
      {"socket", makeSocket},
  };
  writeFile(path("plain.txt"), "some text\n");
  const std::string out = mkdirIn("out");
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    const std::string special = path("special.ish");
    if (!k.make(special)) {
      EXPECT_STREQ(k.name, "block device") << "cannot make one";
      continue;
    }
    EXPECT_EQ(runBounded([&] { return Ish(0, (special + " /f=" + out + " /a").c_str()); }), low(ISH32_CANNOT_OPEN));
    EXPECT_EQ(runBounded([&] {
                char buf[1024];
                return IshFileList(special.c_str(), buf, sizeof buf);
              }),
              low(ISH32_CANNOT_OPEN));
    EXPECT_EQ(runBounded([&] { return int16_t(IshCheckArchive(special.c_str(), 0)); }), 0);
    EXPECT_EQ(runBounded([&] { return Ish(0, (special + " /f=" + out + " /n").c_str()); }),
              low(ISH32_CANNOT_OPEN_INPUT));
    EXPECT_EQ(runBounded([&] { return Ish(0, (path("plain.txt") + " /YA " + special).c_str()); }),
              low(ISH32_CANNOT_CREATE));
    EXPECT_TRUE(entriesOf(out).empty());
    EXPECT_EQ(entriesOf(dir_), (std::set<std::string>{"out", "plain.txt", "run", "special.ish"}));
    unlink(special.c_str());
  }
}

TEST_F(CallsInputs, TheToolSaysSoAndEnds) {
  const std::string fifo = path("pipe.ish");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::string> kCalls[] = {{fifo}, {"--list", fifo}, {fifo, "/n"}};
  for (const auto& args : kCalls) {
    const ChildEnd end = runToolWith(args, {}, dir_, 10);
    EXPECT_FALSE(end.timedOut);
    EXPECT_EQ(end.exitStatus, 2);
    EXPECT_NE(end.err.find(fifo), std::string::npos) << end.err;
  }
}

// ISH texts one after the other, about `bytes` of them.
std::string texts(size_t bytes) {
  const std::string one = readFile(vectorPath("encoded/rand64k.jis7.unix.ish"));
  std::string s;
  while (s.size() < bytes) s += one;
  return s;
}

// Each progress report makes the input longer by more than was read since.
int growText(uint64_t, uint64_t, void* user) {
  const auto* at = static_cast<const std::string*>(user);
  const int fd = open(at->c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  static const std::string more = texts(2 << 20);
  EXPECT_EQ(write(fd, more.data(), more.size()), ssize_t(more.size()));
  close(fd);
  return 1;  // go on
}

TEST_F(CallsInputs, AFileThatGrowsWhileReadIsReadUpToItsSizeAtTheStart) {
  const std::string text = path("growing.txt");
  writeFile(text, texts(3 << 20));
  static std::string at;
  at = text;
  const std::string out = mkdirIn("out");
  EXPECT_EQ(runBounded([&] {
              IshSetProgressCallback(growText, &at);
              return Ish(0, (text + " /f=" + out + " /a").c_str());
            }),
            0);
  EXPECT_EQ(readFile(out + "/rand64k.bin"), readFile(vectorPath("inputs/rand64k.bin")));

  const size_t count = readFile(text).size() / readFile(vectorPath("encoded/rand64k.jis7.unix.ish")).size();
  EXPECT_EQ(runBounded([&] {
              IshSetProgressCallback(growText, &at);
              std::vector<char> list(1 << 16);
              const int16_t code = IshFileList(text.c_str(), list.data(), int32_t(list.size()));
              // what the child saw comes back through its result
              return std::string(list.data()).find("Files : " + std::to_string(count) + "\n") != std::string::npos
                         ? code
                         : int16_t(99);
            }),
            0);
}

}  // namespace
}  // namespace ish32
