// Temporary files never outlive a call: a call killed at any point leaves
// only our hidden names, which the next call writing into that folder
// removes; what is not ours, or belongs to a call still running, stays. And
// a file is on disk before it gets its name, its folder right after.
#include <sys/file.h>

#include "calls_support.h"
#include "process_support.h"

namespace ish32 {
namespace {

using namespace ish32::testing;

const std::string kKillpoint = ISH32_KILLPOINT_PATH;

bool isLeftover(const std::string& name) { return name[0] == '.' && name.find(".ish32-") != std::string::npos; }

std::set<std::string> leftoversIn(const std::string& dir) {
  std::set<std::string> out;
  for (const std::string& n : entriesOf(dir))
    if (isLeftover(n)) out.insert(n);
  return out;
}

// A pid that ran and is gone.
pid_t deadPid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

class CallsLeftovers : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    in_ = mkdirIn("in");
    out_ = mkdirIn("out");
    writeFile(in_ + "/rand.txt", readFile(vectorPath("encoded/rand64k.jis7.unix.ish")));
    writeFile(in_ + "/abc.txt", readFile(vectorPath("encoded/abc.jis7.unix.ish")));
    writeFile(in_ + "/rand64k.bin", readFile(vectorPath("inputs/rand64k.bin")));
  }
  // The next call that writes into the folder: a restore of another text.
  void nextCall() { ASSERT_EQ(Ish(0, (in_ + "/abc.txt /f=" + out_ + " /a").c_str()), ISH32_OK); }

  std::string in_, out_;
};

TEST_F(CallsLeftovers, ACallKilledAtAnyPointLeavesNothingAfterTheNextCall) {
  const std::string kRand = readFile(vectorPath("inputs/rand64k.bin"));
  const std::string kOld = "the old file\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;  // for the tool, the folders filled in below
    const char* target;             // in out/
    bool targetBefore;              // there with kOld before the call
    std::vector<std::string> env;
    bool leftAfterKill;             // one of our names right after the kill
    enum { Old, None, New } after;  // the target once killed
  };
  const Case kCases[] = {
      {"restore, named temporary, killed while writing", {"rand.txt"}, "rand64k.bin", false,
       {"ISH32_NO_TMPFILE=1", "ISH32_KILL_AFTER=write"}, true, Case::None},
      {"create, named temporary, killed while writing", {"rand64k.bin", "/n"}, "rand64k.ish", false,
       {"ISH32_NO_TMPFILE=1", "ISH32_KILL_AFTER=write"}, true, Case::None},
      {"append, named temporary, killed while writing", {"rand64k.bin", "/YA"}, "all.ish", true,
       {"ISH32_NO_TMPFILE=1", "ISH32_KILL_AFTER=write"}, true, Case::Old},
      {"replace, named temporary, killed once on disk, before its rename", {"rand.txt", "/a"}, "rand64k.bin",
       true, {"ISH32_NO_TMPFILE=1", "ISH32_KILL_AFTER=fsync"}, true, Case::Old},
      {"replace, unnamed temporary, killed between its link and its rename", {"rand.txt", "/a"}, "rand64k.bin",
       true, {"ISH32_KILL_AFTER=linkat"}, true, Case::Old},
      {"new file, named temporary, killed right after its rename", {"rand.txt"}, "rand64k.bin", false,
       {"ISH32_NO_TMPFILE=1", "ISH32_KILL_AFTER=renameat2"}, false, Case::New},
      {"new file, unnamed temporary, killed right after its link", {"rand.txt"}, "rand64k.bin", false,
       {"ISH32_KILL_AFTER=linkat"}, false, Case::New},
      {"unnamed temporary, killed while writing", {"rand.txt", "/a"}, "rand64k.bin", true,
       {"ISH32_KILL_AFTER=write"}, false, Case::Old},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    removeTree(out_);
    mkdir(out_.c_str(), 0755);
    const std::string target = out_ + "/" + c.target;
    if (c.targetBefore) writeFile(target, kOld);
    std::vector<std::string> args = c.args;
    args[0] = in_ + "/" + args[0];
    if (args.back() == "/YA") args.push_back(target);
    else args.push_back("/f=" + out_);
    std::vector<std::string> env = c.env;
    env.push_back("LD_PRELOAD=" + kKillpoint);
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    env.push_back("ISH32_FS_TYPE=ext4");  // a disk's flushes, whatever /tmp is on

    const ChildEnd end = runToolWith(args, env, dir_);
    ASSERT_EQ(end.signal, SIGKILL) << "the kill point was not reached: " << end.err;
    // a replace that may be stopped keeps the old file aside too: another of our names
    if (c.leftAfterKill) {
      EXPECT_GE(leftoversIn(out_).size(), 1u);
    } else {
      EXPECT_TRUE(leftoversIn(out_).empty());
    }
    const std::string expected = c.after == Case::Old ? kOld : c.after == Case::New ? kRand : "";
    if (c.after == Case::None) {
      EXPECT_FALSE(exists(target));
    } else {
      EXPECT_EQ(readFile(target), expected);
    }

    nextCall();
    EXPECT_TRUE(leftoversIn(out_).empty());
    std::set<std::string> want{"abc.txt"};
    if (c.after != Case::None) want.insert(c.target);
    EXPECT_EQ(entriesOf(out_), want);
  }
}

TEST_F(CallsLeftovers, OnlyOurOwnLeftoversOfEndedCallsAreRemoved) {
  const pid_t dead = deadPid();
  const std::string d = std::to_string(dead);
  // a call that is still running: a live process of ours
  const pid_t live = fork();
  if (live == 0) {
    pause();
    _exit(0);
  }
  const std::string l = std::to_string(live);
  struct Entry {
    std::string name;
    bool removed;
  };
  std::vector<Entry> kEntries = {
      {".a.bin.ish32-" + d + "-Xy12Ab", true},
      {".a.bin.ish32-" + d + "-0", true},  // the link name of a replace
      {".a.bin.ish32-" + d + "-101", true},  // a file kept aside to take a replace back
      {".b.bin.ish32-" + std::to_string(getpid()) + "-Xy12Ab", false},  // this very process
      {".c.bin.ish32-" + l + "-Xy12Ab", false},                         // a running call
      {".d.bin.ish32-Xy12Ab", false},                                   // no pid: not ours to judge
      {"e.bin.ish32-" + d + "-Xy12Ab", false},                          // not hidden
      {".f.bin.ish32-" + d + "-", false},
      {".g.bin.ish32-" + d + "-x.y", false},
      {".h.bin.tmp-" + d + "-Xy12Ab", false},
  };
  for (const Entry& e : kEntries) writeFile(out_ + "/" + e.name, "left\n");
  // held by someone to whom our pids mean nothing (another pid namespace)
  const std::string locked = ".i.bin.ish32-" + d + "-Xy12Ab";
  writeFile(out_ + "/" + locked, "in use\n");
  const int lockFd = open((out_ + "/" + locked).c_str(), O_RDWR | O_CLOEXEC);
  struct flock fl{};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(lockFd, F_OFD_SETLK, &fl), 0);
  // a folder, and a link, under our name
  const std::string folder = ".j.bin.ish32-" + d + "-Xy12Ab", link = ".k.bin.ish32-" + d + "-Xy12Ab";
  mkdir((out_ + "/" + folder).c_str(), 0700);
  symlink((in_ + "/abc.txt").c_str(), (out_ + "/" + link).c_str());
  std::set<std::string> kept{"abc.txt", locked, folder, link};
  for (const Entry& e : kEntries)
    if (!e.removed) kept.insert(e.name);
  if (geteuid() == 0) {  // another user's
    const std::string other = ".l.bin.ish32-" + d + "-Xy12Ab";
    writeFile(out_ + "/" + other, "theirs\n");
    ASSERT_EQ(chown((out_ + "/" + other).c_str(), 65534, 65534), 0);
    kept.insert(other);
  }

  // a call that only reads sweeps nothing
  char list[2048];
  ASSERT_EQ(IshFileList((in_ + "/abc.txt").c_str(), list, sizeof list), ISH32_OK);
  EXPECT_EQ(entriesOf(out_).size(), kept.size() - 1 + 3);

  nextCall();
  EXPECT_EQ(entriesOf(out_), kept);
  close(lockFd);
  kill(live, SIGKILL);
  waitpid(live, nullptr, 0);
}

TEST_F(CallsLeftovers, TheFileIsOnDiskBeforeItsNameAndItsFolderAfter) {
  const std::string trace = path("trace.txt");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool before;  // the target is there before the call
    std::vector<std::string> env;
    std::vector<std::string> calls;
  };
  const Case kCases[] = {
      {"restore, new, unnamed", {"rand.txt"}, false, {}, {"fsync", "linkat", "fsync dir"}},
      {"restore, replace, unnamed", {"rand.txt", "/a"}, true, {}, {"fsync", "linkat", "rename", "fsync dir"}},
      {"restore, new, named", {"rand.txt"}, false, {"ISH32_NO_TMPFILE=1"}, {"fsync", "renameat2", "fsync dir"}},
      {"restore, replace, named", {"rand.txt", "/a"}, true, {"ISH32_NO_TMPFILE=1"}, {"fsync", "rename", "fsync dir"}},
      {"create, new", {"rand64k.bin", "/n"}, false, {}, {"fsync", "linkat", "fsync dir"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    removeTree(out_);
    mkdir(out_.c_str(), 0755);
    unlink(trace.c_str());
    if (c.before) writeFile(out_ + "/rand64k.bin", "old\n");
    std::vector<std::string> args = c.args;
    args[0] = in_ + "/" + args[0];
    args.push_back("/f=" + out_);
    std::vector<std::string> env = c.env;
    env.push_back("LD_PRELOAD=" + kKillpoint);
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    env.push_back("ISH32_FS_TYPE=ext4");  // a disk's flushes, whatever /tmp is on
    env.push_back("ISH32_TRACE=" + trace);
    const ChildEnd end = runToolWith(args, env, dir_);
    ASSERT_EQ(end.exitStatus, 0) << end.err;
    std::vector<std::string> calls;
    std::istringstream lines(readFile(trace));
    // (a "link" is the old file kept aside, to take back a stopped replace;
    // threads come when a run forces them for every input)
    for (std::string l; std::getline(lines, l);)
      if (l != "link" && l != "thread") calls.push_back(l);
    EXPECT_EQ(calls, c.calls);
  }
}

}  // namespace
}  // namespace ish32
