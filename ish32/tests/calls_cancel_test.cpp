// The progress callback of every call, and a stop through it: the call
// answers ISH32_CANCELLED and the folder is as it was before the call.
#include <fcntl.h>

#include <functional>
#include <map>
#include <utility>

#include "calls_support.h"
#include "ish32.h"
#include "process_support.h"

namespace ish32 {
namespace {

using namespace ish32::testing;

// Counts the calls and answers "stop" at the stopAt-th (0: never).
struct Stopper {
  int calls = 0;
  int stopAt = 0;
  std::vector<std::pair<uint64_t, uint64_t>> seen;
  static int callback(uint64_t done, uint64_t total, void* user) {
    auto* self = static_cast<Stopper*>(user);
    self->seen.emplace_back(done, total);
    return ++self->calls == self->stopAt ? 0 : 1;
  }
};

class CallsCancel : public CallsTest {
 protected:
  void TearDown() override {
    IshSetProgressCallback(nullptr, nullptr);
    IshSetQuestionCallback(nullptr, nullptr);
    CallsTest::TearDown();
  }
  // An ISH text (UNIX, jis7) of `bytes` under `name`, made in a scratch folder.
  std::string ishTextOf(const std::string& name, const std::string& bytes) {
    std::string scratch = mkdirIn("scratch");
    writeFile(scratch + "/" + name, bytes);
    EXPECT_EQ(Ish(0, (scratch + "/" + name + " /u /t0").c_str()), ISH32_OK);
    std::string base = name.substr(0, name.rfind('.'));
    std::string text = readFile(scratch + "/" + base + ".ish");
    removeTree(scratch);
    return text;
  }
};

TEST_F(CallsCancel, ListingReportsRisingProgressUpToTheTotal) {
  // three files, more than 2 MiB of text
  std::string text = ishTextOf("a.bin", noise(900 << 10, 1)) + ishTextOf("b.bin", noise(900 << 10, 2)) +
                     ishTextOf("c.bin", noise(100, 3));
  writeFile(path("all.ish"), text);
  for (const char* call : {"IshFileList", "IshCheckArchive"}) {
    SCOPED_TRACE(call);
    Stopper s;
    IshSetProgressCallback(&Stopper::callback, &s);
    if (call[3] == 'F') {
      std::vector<char> buffer(4096);
      ASSERT_EQ(IshFileList(path("all.ish").c_str(), buffer.data(), int32_t(buffer.size())), ISH32_OK);
      EXPECT_NE(std::string(buffer.data()).find("\nc.bin\n"), std::string::npos);
    } else {
      EXPECT_NE(IshCheckArchive(path("all.ish").c_str(), 0), 0);
    }
    ASSERT_GE(s.seen.size(), 3u);
    for (size_t i = 0; i < s.seen.size(); ++i) {
      EXPECT_EQ(s.seen[i].second, text.size());
      if (i > 0) {
        EXPECT_GT(s.seen[i].first, s.seen[i - 1].first);
      }
    }
    EXPECT_EQ(s.seen.back().first, text.size());
  }
  // a stop ends the listing with the cancel code, and nothing in the buffer
  Stopper s{0, 2, {}};
  IshSetProgressCallback(&Stopper::callback, &s);
  std::vector<char> buffer(4096, 'x');
  EXPECT_EQ(IshFileList(path("all.ish").c_str(), buffer.data(), int32_t(buffer.size())), ISH32_CANCELLED);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(s.calls, 2);
  s = Stopper{0, 1, {}};
  EXPECT_EQ(IshCheckArchive(path("all.ish").c_str(), 0), 0);
  EXPECT_STRNE(IshGetResultText(ISH32_CANCELLED), "");
}

TEST_F(CallsCancel, ProseBeforeTheTextReportsAndStops) {
  // A long log with no ISH line for megabytes must still report and heed a stop.
  std::string prose;
  while (prose.size() < (3u << 20)) prose += "plain words of a mail log, nothing to restore here at all\n";
  const std::string text = ishTextOf("late.bin", "late file\n");
  const std::string work = mkdirIn("w");
  writeFile(work + "/log.txt", prose + text);
  const std::string restore = work + "/log.txt /q";
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call == 0 ? "restore" : "list");
    Stopper all;
    IshSetProgressCallback(&Stopper::callback, &all);
    std::vector<char> buffer(4096);
    if (call == 0) {
      ASSERT_EQ(Ish(0, restore.c_str()), ISH32_OK);
      EXPECT_EQ(readFile(work + "/late.bin"), "late file\n");
      ::unlink((work + "/late.bin").c_str());
    } else {
      ASSERT_EQ(IshFileList((work + "/log.txt").c_str(), buffer.data(), int32_t(buffer.size())), ISH32_OK);
    }
    // reports come while the prose is read, before the text is reached
    size_t inProse = 0;
    for (const auto& [done, total] : all.seen) inProse += done < prose.size() ? 1 : 0;
    EXPECT_GE(inProse, 2u);

    Stopper first{0, 1, {}};
    IshSetProgressCallback(&Stopper::callback, &first);
    if (call == 0) {
      EXPECT_EQ(Ish(0, restore.c_str()), ISH32_CANCELLED);
      EXPECT_EQ(entriesOf(work), (std::set<std::string>{"log.txt"}));
    } else {
      EXPECT_EQ(IshFileList((work + "/log.txt").c_str(), buffer.data(), int32_t(buffer.size())), ISH32_CANCELLED);
    }
    EXPECT_EQ(first.calls, 1);
    ASSERT_FALSE(first.seen.empty());
    EXPECT_LT(first.seen[0].first, prose.size());
  }
}

TEST_F(CallsCancel, AStopAnywhereLeavesTheFolderAsItWas) {
  const std::string big = noise(3 << 20, 7);
  const std::string bigger = noise(6 << 20, 11);
  const std::string work = path("w");
  const std::string twoFiles = ishTextOf("one.bin", noise(1300 << 10, 8)) + ishTextOf("two.bin", noise(1300 << 10, 9));
  const std::string oneText = ishTextOf("one.bin", noise(3 << 20, 10));
  struct Case {
    const char* what;
    std::function<void()> setUp;  // fills the work folder
    std::string line;
    bool yes;  // the answer to a replace question
  };
  auto put = [&](const std::string& name, const std::string& bytes, time_t mtime) {
    writeFile(work + "/" + name, bytes);
    struct timespec ts[2] = {{mtime, 0}, {mtime, 123456789}};
    utimensat(AT_FDCWD, (work + "/" + name).c_str(), ts, 0);
  };
  const Case kCases[] = {
      {"create", [&] { put("big.bin", big, 1600000000); }, work + "/big.bin /u", false},
      {"create over an old text",
       [&] { put("big.bin", big, 1600000000); put("big.ish", "old text\n", 1500000000); },
       work + "/big.bin /u", true},
      {"append", [&] { put("big.bin", big, 1600000000); put("all.ish", twoFiles, 1500000000); },
       work + "/big.bin /u /YA " + work + "/all.ish", false},
      {"restore two files", [&] { put("mail.txt", twoFiles, 1600000000); }, work + "/mail.txt /q", false},
      {"restore replacing both",
       [&] {
         put("mail.txt", twoFiles, 1600000000);
         put("one.bin", "old one", 1400000000);
         put("two.bin", "old two", 1400000001);
       },
       work + "/mail.txt /a", false},
      {"restore replacing one, asked",
       [&] { put("mail.txt", twoFiles, 1600000000); put("two.bin", "old two", 1400000001); },
       work + "/mail.txt /q", true},
      {"restore one large file", [&] { put("mail.txt", oneText, 1600000000); }, work + "/mail.txt /q", false},
      // sets of volumes: three of about 1.1 MiB; over old volumes; onto the ends of others
      {"create a set", [&] { put("big.bin", big, 1600000000); }, work + "/big.bin /u /mv20000", false},
      {"create a set over old volumes",
       [&] {
         put("big.bin", big, 1600000000);
         put("big.i01", "old one\n", 1500000000);
         put("big.i03", "old three\n", 1500000001);
       },
       work + "/big.bin /u /mv20000", true},
      {"append a set", [&] { put("big.bin", big, 1600000000); put("all.i02", twoFiles, 1500000000); },
       work + "/big.bin /u /mv20000 /YA " + work + "/all.ish", false},
      // large enough to be coded on several threads (three, whatever the machine)
      {"create on several threads",
       [&] {
         setenv("ISH32_THREADS", "3", 1);
         put("big.bin", bigger, 1600000000);
       },
       work + "/big.bin /u /sn", false},
      {"create a set on several threads",
       [&] {
         setenv("ISH32_THREADS", "3", 1);
         put("big.bin", bigger, 1600000000);
       },
       work + "/big.bin /u /sn /mv100000", false},
  };
  struct Unset {
    ~Unset() { unsetenv("ISH32_THREADS"); }
  } unset;
  static bool answer;
  IshSetQuestionCallback([](const char*, void*) { return answer ? 1 : 0; }, nullptr);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    answer = c.yes;
    // a run to the end changes the folder, and tells how many calls there are
    removeTree(work);
    mkdirIn("w");
    c.setUp();
    const Snapshot before = snapshot(work);
    Stopper all;
    IshSetProgressCallback(&Stopper::callback, &all);
    ASSERT_EQ(Ish(0, c.line.c_str()), ISH32_OK);
    EXPECT_NE(snapshot(work), before);
    ASSERT_GE(all.calls, 3);
    std::set<int> points = {1, 2, all.calls / 2, all.calls - 1, all.calls};
    for (int at : points) {
      SCOPED_TRACE("stopped at call " + std::to_string(at) + " of " + std::to_string(all.calls));
      removeTree(work);
      mkdirIn("w");
      c.setUp();
      const Snapshot again = snapshot(work);
      Stopper s{0, at, {}};
      IshSetProgressCallback(&Stopper::callback, &s);
      EXPECT_EQ(Ish(0, c.line.c_str()), ISH32_CANCELLED);
      EXPECT_EQ(s.calls, at);  // no call after the stop
      EXPECT_EQ(snapshot(work), again);
    }
  }
}

TEST_F(CallsCancel, OneNameReplacedManyTimesInACallStandsOrComesBackWhole) {
  // A log may carry the same file many times over; only its state before the call needs keeping.
  const std::string work = mkdirIn("w");
  std::string log;
  for (int i = 0; i < 150; ++i) log += ishTextOf("one.bin", "copy " + std::to_string(i) + "\n");
  writeFile(work + "/mail.txt", log);
  const std::string line = work + "/mail.txt /a";

  writeFile(work + "/one.bin", "old one");
  Stopper all;
  IshSetProgressCallback(&Stopper::callback, &all);
  ASSERT_EQ(Ish(0, line.c_str()), ISH32_OK);
  EXPECT_EQ(readFile(work + "/one.bin"), "copy 149\n");
  EXPECT_EQ(entriesOf(work), (std::set<std::string>{"mail.txt", "one.bin"}));

  writeFile(work + "/one.bin", "old one");
  const Snapshot before = snapshot(work);
  Stopper last{0, all.calls, {}};  // the stop comes after every file was placed
  IshSetProgressCallback(&Stopper::callback, &last);
  EXPECT_EQ(Ish(0, line.c_str()), ISH32_CANCELLED);
  EXPECT_EQ(snapshot(work), before);
}


// The host's stop pressed once the input has been read: `after` more looks
// still answer go on, the next ones stop.
struct LateStop {
  int after = 0;
  bool read = false;
  int answers = 0;  // given since the input was read
  static int callback(uint64_t done, uint64_t total, void* user) {
    auto* self = static_cast<LateStop*>(user);
    if (self->read && ++self->answers > self->after) return 0;
    if (done == total) self->read = true;
    return 1;
  }
};

TEST_F(CallsCancel, AStopPressedWhileTheTextIsFlushedOrPutInPlaceChangesNothing) {
  const std::string work = path("w");
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string line;  // after the folder
    bool threads;
  };
  const std::string old = "the old text\n";
  const Case kCases[] = {
      {"create", {{"big.bin", noise(3 << 20, 21)}}, "/big.bin /u", false},
      {"create over an old text", {{"big.bin", noise(3 << 20, 22)}, {"big.ish", old}}, "/big.bin /u", false},
      {"append", {{"big.bin", noise(3 << 20, 23)}, {"all.ish", old}}, "/big.bin /u /YA " + work + "/all.ish", false},
      {"create on several threads", {{"big.bin", noise(6 << 20, 24)}, {"big.ish", old}}, "/big.bin /sn", true},
  };
  struct Unset {
    ~Unset() { unsetenv("ISH32_THREADS"); }
  } unset;
  IshSetQuestionCallback([](const char*, void*) { return 1; }, nullptr);
  for (const Case& c : kCases) {
    // once the text is on disk, before its name; once it has its name
    for (int after : {0, 1}) {
      SCOPED_TRACE(std::string(c.what) + (after ? ", stopped once in place" : ", stopped once on disk"));
      removeTree(work);
      mkdirIn("w");
      for (const auto& [name, bytes] : c.files) {
        writeFile(work + "/" + name, bytes);
        struct timespec ts[2] = {{1500000000, 0}, {1500000000, 0}};
        utimensat(AT_FDCWD, (work + "/" + name).c_str(), ts, 0);
      }
      if (c.threads) setenv("ISH32_THREADS", "3", 1);
      else unsetenv("ISH32_THREADS");
      const Snapshot before = snapshot(work);
      LateStop stop{after};
      IshSetProgressCallback(&LateStop::callback, &stop);
      EXPECT_EQ(Ish(0, (work + c.line).c_str()), ISH32_CANCELLED);
      EXPECT_EQ(stop.answers, after + 1);  // no look after the stop
      EXPECT_EQ(snapshot(work), before);
    }
  }
}

// The tool stopped by a real signal at each step of a create or append:
// the signal comes from the process itself, right after the step's call.
TEST_F(CallsCancel, ASignalAtAnyStepOfACreateLeavesTheOldFileAndSaysSo) {
  const std::string in = mkdirIn("in"), out = path("out");
  const std::string bytes = noise(3 << 20, 31);
  writeFile(in + "/big.bin", bytes);
  const std::string old = "the old text\n";
  enum Old { None, Replaced, Appended };
  struct Case {
    const char* what;
    Old old;
    std::vector<std::string> env;
    bool tooLate;  // heard only after the library's last look
  };
  const Case kCases[] = {
      {"new text, while coding", None, {"ISH32_SIGNAL_AFTER=write"}, false},
      {"new text, on disk, before its name", None, {"ISH32_SIGNAL_AFTER=fsync"}, false},
      {"new text, named", None, {"ISH32_SIGNAL_AFTER=linkat"}, false},
      {"new text, named, its folder flushed", None, {"ISH32_SIGNAL_AFTER=fsync dir"}, false},
      {"replacing, while coding", Replaced, {"ISH32_SIGNAL_AFTER=write:2"}, false},
      {"replacing, on disk, before its name", Replaced, {"ISH32_SIGNAL_AFTER=fsync"}, false},
      {"replacing, given its hidden name", Replaced, {"ISH32_SIGNAL_AFTER=linkat"}, false},
      {"replacing, renamed over the old", Replaced, {"ISH32_SIGNAL_AFTER=rename"}, false},
      {"replacing, its folder flushed", Replaced, {"ISH32_SIGNAL_AFTER=fsync dir"}, false},
      {"replacing, by SIGTERM", Replaced, {"ISH32_SIGNAL_AFTER=fsync", "ISH32_SIGNAL=TERM"}, false},
      {"replacing, named temporary, renamed over the old", Replaced,
       {"ISH32_NO_TMPFILE=1", "ISH32_SIGNAL_AFTER=rename"}, false},
      {"new text, named temporary, renamed", None, {"ISH32_NO_TMPFILE=1", "ISH32_SIGNAL_AFTER=renameat2"}, false},
      {"appending, while coding", Appended, {"ISH32_SIGNAL_AFTER=write"}, false},
      {"appending, on disk", Appended, {"ISH32_SIGNAL_AFTER=fsync"}, false},
      {"appending, renamed over the old", Appended, {"ISH32_SIGNAL_AFTER=rename"}, false},
      {"appending, its folder flushed", Appended, {"ISH32_SIGNAL_AFTER=fsync dir"}, false},
      // the old file kept aside goes once the call stands
      {"replacing, the old file let go", Replaced, {"ISH32_SIGNAL_AFTER=unlink"}, true},
  };
  // the text a run to the end makes
  const std::string ref = mkdirIn("ref");
  ASSERT_EQ(runToolWith({"-c", "sjis", "-o", ref, in + "/big.bin"}, {}, dir_).exitStatus, 0);
  const std::string made = readFile(ref + "/big.ish");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    removeTree(out);
    mkdirIn("out");
    const std::string target = out + (c.old == Appended ? "/all.ish" : "/big.ish");
    if (c.old != None) {
      writeFile(target, old);
      struct timespec ts[2] = {{1500000000, 0}, {1500000000, 0}};
      utimensat(AT_FDCWD, target.c_str(), ts, 0);
    }
    const Snapshot before = snapshot(out);
    std::vector<std::string> args = {"-c", "sjis", "-f", "-o", out, in + "/big.bin"};
    if (c.old == Appended) args = {"-c", "sjis", "-a", target, in + "/big.bin"};
    std::vector<std::string> env = c.env;
    env.push_back("LD_PRELOAD=" ISH32_KILLPOINT_PATH);
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    env.push_back("LC_ALL=C");
    const ChildEnd end = runToolWith(args, env, dir_);
    const bool term = c.env.size() > 1 && c.env[1] == "ISH32_SIGNAL=TERM";
    EXPECT_EQ(end.signal, term ? SIGTERM : SIGINT) << "the step was not reached: " << end.err;
    if (c.tooLate) {
      EXPECT_EQ(end.err, "ish32: " + in + "/big.bin: stopped only once the job was done; what it made stays\n");
      EXPECT_EQ(entriesOf(out), std::set<std::string>{"big.ish"});
      EXPECT_EQ(readFile(target), made);
    } else {
      EXPECT_EQ(end.err, "ish32: " + in + "/big.bin: stopped; nothing was changed\n");
      EXPECT_EQ(snapshot(out), before);
    }
  }
}

// A set of volumes is placed whole or not at all: a stop by a signal at
// any step, or a disk that fills, leaves no volume of it and the old ones as
// they were; a kill leaves only whole volumes, each the one a run to the end makes.
TEST_F(CallsCancel, ASetIsPlacedWholeOrNotAtAll) {
  const std::string in = mkdirIn("in"), out = path("out");
  writeFile(in + "/big.bin", noise(200 << 10, 41));
  const std::vector<std::string> args = {"-c", "sjis", "-f", "--volume-lines=400", "-o", out, in + "/big.bin"};
  const std::string ref = mkdirIn("ref");
  std::vector<std::string> refArgs = args;
  refArgs[5] = ref;
  ASSERT_EQ(runToolWith(refArgs, {}, dir_).exitStatus, 0);
  const std::set<std::string> volumes = entriesOf(ref);
  ASSERT_GE(volumes.size(), 8u);
  const uint64_t twoVolumes = readFile(ref + "/big.i01").size() + readFile(ref + "/big.i02").size();
  struct Case {
    const char* what;
    bool old;  // old volumes 1 and 3 there, replaced
    std::vector<std::string> env;
  };
  const Case kCases[] = {
      {"while coding volume 1", false, {"ISH32_SIGNAL_AFTER=write"}},
      {"while coding volume 3", false, {"ISH32_SIGNAL_AFTER=write:3"}},
      {"volume 2 named", false, {"ISH32_SIGNAL_AFTER=linkat:2"}},
      {"the last volume named", false, {"ISH32_SIGNAL_AFTER=linkat:" + std::to_string(volumes.size())}},
      {"old volume 3 replaced", true, {"ISH32_SIGNAL_AFTER=rename:2"}},
      {"old volumes, by SIGTERM", true, {"ISH32_SIGNAL_AFTER=rename:1", "ISH32_SIGNAL=TERM"}},
      {"disk full in volume 3", true, {"ISH32_FULL_AFTER=" + std::to_string(twoVolumes + 100)}},
      {"killed, volume 5 named", true, {"ISH32_KILL_AFTER=linkat:5"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    removeTree(out);
    mkdirIn("out");
    if (c.old) {
      writeFile(out + "/big.i01", "old one\n");
      writeFile(out + "/big.i03", "old three\n");
    }
    const Snapshot before = snapshot(out);
    std::vector<std::string> env = c.env;
    env.push_back("LD_PRELOAD=" ISH32_KILLPOINT_PATH);
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    env.push_back("LC_ALL=C");
    const ChildEnd end = runToolWith(args, env, dir_);
    const std::string kind = c.env[0].substr(0, c.env[0].find('='));
    if (kind == "ISH32_SIGNAL_AFTER") {
      const bool term = c.env.size() > 1;
      EXPECT_EQ(end.signal, term ? SIGTERM : SIGINT) << "the step was not reached: " << end.err;
      EXPECT_EQ(end.err, "ish32: " + in + "/big.bin: stopped; nothing was changed\n");
      EXPECT_EQ(snapshot(out), before);
    } else if (kind == "ISH32_FULL_AFTER") {
      EXPECT_EQ(end.exitStatus, 2) << end.err;
      EXPECT_EQ(snapshot(out), before);
    } else {
      EXPECT_EQ(end.signal, SIGKILL);
      // whatever has a volume's name is that volume whole, or the old file
      for (const std::string& name : entriesOf(out)) {
        if (name.starts_with(".")) continue;
        const std::string bytes = readFile(out + "/" + name);
        if (before.count(name) && bytes == before.at(name).bytes) continue;
        EXPECT_TRUE(volumes.count(name) && bytes == readFile(ref + "/" + name)) << name;
      }
    }
  }
}

// A set is as durable as one text: every volume on disk before any gets
// its name (one syncfs for them all on ext4, a flush of each elsewhere), the
// folder flushed once after the last name.
TEST_F(CallsCancel, ASetIsOnDiskBeforeAnyNameAndItsFolderAfter) {
  const std::string in = mkdirIn("in"), out = mkdirIn("out"), trace = path("trace.txt");
  writeFile(in + "/big.bin", noise(200 << 10, 43));
  for (const char* fs : {"ext4", "fuse"}) {
    SCOPED_TRACE(fs);
    removeTree(out);
    mkdirIn("out");
    unlink(trace.c_str());
    const ChildEnd end = runToolWith({"-c", "sjis", "--volume-lines=400", "-o", out, in + "/big.bin"},
                                     {"LD_PRELOAD=" ISH32_KILLPOINT_PATH, "ASAN_OPTIONS=verify_asan_link_order=0",
                                      "ISH32_TRACE=" + trace, std::string("ISH32_FS_TYPE=") + fs},
                                     dir_);
    ASSERT_EQ(end.exitStatus, 0) << end.err;
    const size_t volumes = entriesOf(out).size();
    ASSERT_GE(volumes, 8u);
    std::vector<std::string> calls;
    std::string line;
    for (char ch : readFile(trace)) {
      if (ch != '\n') line += ch;
      else if (line != "thread" && line != "write") calls.push_back(std::exchange(line, {}));
      else line.clear();
    }
    std::vector<std::string> want;
    if (std::string(fs) == "ext4") {
      want.push_back("syncfs");
      want.insert(want.end(), volumes, "sync_file_range");
    } else {
      want.insert(want.end(), volumes, "sync_file_range");  // each volume's writes started as it is done
      want.insert(want.end(), volumes, "fsync");
    }
    want.insert(want.end(), volumes, "linkat");
    want.push_back("fsync dir");
    EXPECT_EQ(calls, want);
  }
}

}  // namespace
}  // namespace ish32
