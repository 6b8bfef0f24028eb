// The files of a restore go on disk in batches: a batch is flushed
// together before any file of it is named, and the folder after. Whatever
// stops the call (a kill at any step, a full disk, a failed flush, a stop
// through the callback), a file under its real name is whole, and none of
// a batch is named before the batch is on disk.
#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <sstream>

#include "calls_support.h"
#include "process_support.h"

namespace ish32 {
namespace {

using namespace ish32::testing;

const std::string kKillpoint = ISH32_KILLPOINT_PATH;

class CallsBatches : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    in_ = mkdirIn("in");
    out_ = mkdirIn("out");
  }
  void TearDown() override {
    IshSetProgressCallback(nullptr, nullptr);
    CallsTest::TearDown();
  }

  // A log of `count` ISH texts, one a file of `size` bytes (f000.bin ...),
  // in the order of their names.
  void makeLog(unsigned count, size_t size) {
    const std::string src = mkdirIn("src");
    log_ = in_ + "/log.txt";
    std::string log;
    names_.clear();
    bytes_.clear();
    for (unsigned i = 0; i < count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%03u.bin", i);
      names_.push_back(name);
      bytes_.push_back(noise(size, 1000 + i));
      writeFile(src + "/" + name, bytes_.back());
      ASSERT_EQ(Ish(0, (src + "/" + name + " /u /t0").c_str()), ISH32_OK);
      log += "Subject: " + std::string(name) + "\n\n" + readFile(src + "/" + std::string(name, 4) + ".ish");
    }
    writeFile(log_, log);
    removeTree(src);
  }

  // The tool restores the log into out/ with more environment.
  ChildEnd restore(std::vector<std::string> env, bool replace = false) {
    env.push_back("LD_PRELOAD=" + kKillpoint);
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    std::vector<std::string> args{"-x", "-o", out_, log_};
    if (replace) args.insert(args.begin() + 1, "-f");
    return runToolWith(args, env, dir_);
  }

  // Every file of the log in out/ is whole: the text's (how many: `fresh`)
  // or, for one that was there before, `old`. Those from the text are the
  // first of the log, and nothing else is there but our hidden names.
  void expectWholeFiles(unsigned fresh, const std::string& old = "") {
    unsigned seen = 0;
    for (size_t i = 0; i < names_.size(); ++i) {
      SCOPED_TRACE(names_[i]);
      const std::string target = out_ + "/" + names_[i];
      if (i < fresh) {
        EXPECT_TRUE(readFile(target) == bytes_[i]) << "not the file of the text";
        ++seen;
      } else if (!old.empty()) {
        EXPECT_EQ(readFile(target), old);
      } else {
        EXPECT_FALSE(exists(target));
      }
    }
    for (const std::string& n : entriesOf(out_)) {
      const bool ours = n[0] == '.' && n.find(".ish32-") != std::string::npos;
      const bool fromLog = std::find(names_.begin(), names_.end(), n) != names_.end();
      EXPECT_TRUE(ours || fromLog) << n;
    }
    EXPECT_EQ(seen, fresh);
  }

  std::string in_, out_, log_;
  std::vector<std::string> names_, bytes_;
};

// What a trace tells of one batch: its flushes, and how many files were named.
struct Batch {
  std::vector<std::string> flushes;
  unsigned named = 0;
};

// The trace cut at each flush of the folder, with a check that in each
// batch every flush of a file comes before the first name.
std::vector<Batch> batchesOf(const std::string& trace) {
  std::vector<Batch> out(1);
  std::istringstream lines(trace);
  for (std::string l; std::getline(lines, l);) {
    // the old file kept aside, to take back a stopped replace; threads forced for every input
    if (l == "link" || l == "thread") continue;
    if (l == "fsync dir") {
      out.emplace_back();
      continue;
    }
    if (l == "linkat" || l == "renameat2") {
      ++out.back().named;
    } else if (l == "rename") {
      // an unnamed file linked to our name (counted), then renamed over the old one
    } else {
      EXPECT_EQ(out.back().named, 0u) << l << " after a file of its batch was named";
      out.back().flushes.push_back(l);
    }
  }
  EXPECT_TRUE(out.back().flushes.empty() && out.back().named == 0) << "named, and the folder not flushed after";
  out.pop_back();
  return out;
}

std::vector<std::string> times(unsigned n, const std::string& call) { return std::vector<std::string>(n, call); }

TEST_F(CallsBatches, EachBatchIsOnDiskBeforeAnyNameAndTheFolderAfter) {
  const std::string trace = path("trace.txt");
  struct Case {
    const char* what;
    unsigned files;
    const char* fs;
    bool replace;  // old files there, -f
    // the flushes of each batch: its size, and what flushes it
    std::vector<std::pair<unsigned, std::vector<std::string>>> batches;
  };
  std::vector<std::string> eightChecked{"syncfs"};
  for (const std::string& s : times(8, "sync_file_range")) eightChecked.push_back(s);
  std::vector<std::string> eachStartedThenFlushed = times(8, "sync_file_range");
  for (const std::string& s : times(8, "fsync")) eachStartedThenFlushed.push_back(s);
  std::vector<std::string> fullChecked{"syncfs"};
  for (const std::string& s : times(128, "sync_file_range")) fullChecked.push_back(s);
  const Case kCases[] = {
      {"ext4: one syncfs, then each file's errors read", 8, "ext4", false, {{8, eightChecked}}},
      {"ext4, replacing", 8, "ext4", true, {{8, eightChecked}}},
      {"ext4, a few files: a flush of each", 3, "ext4", false, {{3, times(3, "fsync")}}},
      {"ext4, more than a batch holds", 130, "ext4", false, {{128, fullChecked}, {2, times(2, "fsync")}}},
      {"a file system whose syncfs may not flush: each file's writes started, then each flushed", 8, "fuse",
       false, {{8, eachStartedThenFlushed}}},
      {"tmpfs: no disk to flush", 8, "tmpfs", false, {{8, {}}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    makeLog(c.files, 600);
    removeTree(out_);
    mkdirIn("out");
    if (c.replace)
      for (const std::string& n : names_) writeFile(out_ + "/" + n, "old\n");
    unlink(trace.c_str());
    const ChildEnd end = restore({"ISH32_TRACE=" + trace, std::string("ISH32_FS_TYPE=") + c.fs}, c.replace);
    ASSERT_EQ(end.exitStatus, 0) << end.err;
    expectWholeFiles(c.files);
    const std::vector<Batch> got = batchesOf(readFile(trace));
    ASSERT_EQ(got.size(), c.batches.size());
    for (size_t b = 0; b < got.size(); ++b) {
      EXPECT_EQ(got[b].named, c.batches[b].first) << "batch " << b;
      EXPECT_EQ(got[b].flushes, c.batches[b].second) << "batch " << b;
    }
  }
}

TEST_F(CallsBatches, AKillAtAnyStepOfABatchLeavesOnlyWholeFiles) {
  makeLog(8, 3000);
  const std::string kOld = "the old file\n";
  struct Case {
    const char* what;
    std::vector<std::string> env;
    bool replace;   // old files there, -f
    unsigned fresh;  // files of the text under their names once killed
  };
  const Case kCases[] = {
      {"while the batch is written", {"ISH32_KILL_AFTER=write:3"}, false, 0},
      {"named temporaries, while the batch is written", {"ISH32_NO_TMPFILE=1", "ISH32_KILL_AFTER=write:3"}, false,
       0},
      {"right after the batch's syncfs", {"ISH32_FS_TYPE=ext4", "ISH32_KILL_AFTER=syncfs"}, false, 0},
      {"once every file's errors are read", {"ISH32_FS_TYPE=ext4", "ISH32_KILL_AFTER=sync_file_range:8"}, false, 0},
      {"once every file is flushed", {"ISH32_FS_TYPE=fuse", "ISH32_KILL_AFTER=fsync:8"}, false, 0},
      {"part-way through the naming", {"ISH32_FS_TYPE=ext4", "ISH32_KILL_AFTER=linkat:3"}, false, 3},
      {"named temporaries, part-way through the naming",
       {"ISH32_FS_TYPE=ext4", "ISH32_NO_TMPFILE=1", "ISH32_KILL_AFTER=renameat2:3"}, false, 3},
      {"replacing, part-way through", {"ISH32_FS_TYPE=ext4", "ISH32_KILL_AFTER=rename:3"}, true, 3},
      {"flushed each, part-way through the naming", {"ISH32_FS_TYPE=fuse", "ISH32_KILL_AFTER=linkat:5"}, false, 5},
      {"right after the folder's flush", {"ISH32_FS_TYPE=ext4", "ISH32_KILL_AFTER=fsync dir"}, false, 8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    removeTree(out_);
    mkdirIn("out");
    if (c.replace)
      for (const std::string& n : names_) writeFile(out_ + "/" + n, kOld);
    const ChildEnd end = restore(c.env, c.replace);
    ASSERT_EQ(end.signal, SIGKILL) << "the kill point was not reached: " << end.err;
    expectWholeFiles(c.fresh, c.replace ? kOld : "");

    // the next call sweeps what the killed one left, and restores the rest
    const ChildEnd next = restore({}, true);
    EXPECT_EQ(next.exitStatus, 0) << next.err;
    expectWholeFiles(8);
    EXPECT_EQ(entriesOf(out_).size(), 8u);
  }
}

TEST_F(CallsBatches, AFailurePartWayThroughABatchNamesOnlyWholeFiles) {
  // files of one size: once the disk is full, it is full for every one after
  makeLog(8, 4096);
  struct Case {
    const char* what;
    std::vector<std::string> env;
    std::vector<bool> named;  // each file of the log once the call ends
  };
  const std::string fullInFourth = "ISH32_FULL_AFTER=" + std::to_string(3 * 4096 + 2048);
  const Case kCases[] = {
      {"a full disk in the fourth file (ext4)", {"ISH32_FS_TYPE=ext4", fullInFourth},
       {true, true, true, false, false, false, false, false}},
      {"the same, named temporaries", {"ISH32_FS_TYPE=ext4", "ISH32_NO_TMPFILE=1", fullInFourth},
       {true, true, true, false, false, false, false, false}},
      {"the same, flushed each", {"ISH32_FS_TYPE=fuse", fullInFourth},
       {true, true, true, false, false, false, false, false}},
      {"the batch's syncfs fails", {"ISH32_FS_TYPE=ext4", "ISH32_FAIL_FIRST=syncfs:EIO"},
       {false, false, false, false, false, false, false, false}},
      {"a write of the first file failed on its way to the disk",
       {"ISH32_FS_TYPE=ext4", "ISH32_FAIL_FIRST=sync_file_range:EIO"},
       {false, true, true, true, true, true, true, true}},
      {"the flush of the first file finds the disk full", {"ISH32_FS_TYPE=fuse", "ISH32_FAIL_FIRST=fsync:ENOSPC"},
       {false, true, true, true, true, true, true, true}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    removeTree(out_);
    mkdirIn("out");
    const ChildEnd end = restore(c.env);
    EXPECT_EQ(end.exitStatus, 2) << end.err;
    std::set<std::string> want;
    for (size_t i = 0; i < names_.size(); ++i) {
      SCOPED_TRACE(names_[i]);
      if (c.named[i]) {
        want.insert(names_[i]);
        EXPECT_TRUE(readFile(out_ + "/" + names_[i]) == bytes_[i]) << "not the file of the text";
      } else {
        // each file not put in place is named with its cause
        EXPECT_NE(end.err.find(names_[i] + ": "), std::string::npos) << end.err;
      }
    }
    EXPECT_EQ(entriesOf(out_), want);  // no temporary file either
  }
}

TEST_F(CallsBatches, AHostWithFewDescriptorsLeftRestoresEveryFile) {
  makeLog(40, 2000);
  const pid_t pid = fork();
  if (pid == 0) {
    // a few descriptors free, fewer than a batch would hold
    struct rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = 64;
    if (setrlimit(RLIMIT_NOFILE, &rl) != 0) _exit(99);
    std::vector<int> held;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
    for (int i = 0; i < 6; ++i) {
      close(held.back());
      held.pop_back();
    }
    _exit(Ish(0, (log_ + " /f=" + out_).c_str()) == ISH32_OK ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  expectWholeFiles(40);
}

TEST_F(CallsBatches, AStopAfterABatchWasNamedPutsTheFolderBack) {
  makeLog(200, 16 << 10);  // more than a batch, and progress told several times meanwhile
  // some there before, which the restore replaces
  for (size_t i = 0; i < names_.size(); i += 40) {
    writeFile(out_ + "/" + names_[i], "old " + names_[i]);
    struct timespec ts[2] = {{1500000000, 0}, {1500000000 + time_t(i), 5}};
    utimensat(AT_FDCWD, (out_ + "/" + names_[i]).c_str(), ts, 0);
  }
  const Snapshot before = snapshot(out_);
  struct Watch {
    std::string out;
    const Snapshot& before;
    std::string named;  // a file of the log under its name when the stop came
    static int callback(uint64_t, uint64_t, void* user) {
      auto* w = static_cast<Watch*>(user);
      for (const std::string& n : entriesOf(w->out))
        if (n[0] != '.' && !w->before.count(n)) w->named = n;
      return w->named.empty() ? 1 : 0;
    }
  } watch{out_, before, ""};
  IshSetProgressCallback(&Watch::callback, &watch);
  EXPECT_EQ(Ish(0, (log_ + " /f=" + out_ + " /a").c_str()), ISH32_CANCELLED);
  EXPECT_FALSE(watch.named.empty()) << "the call ended before a batch was named";
  EXPECT_EQ(snapshot(out_), before);
}

}  // namespace
}  // namespace ish32
