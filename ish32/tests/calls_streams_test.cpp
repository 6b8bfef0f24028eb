// IshStreams (descriptors in place of files) and IshListFiles (the files of
// a text, one at a time).
#include <fcntl.h>

#include <thread>

#include "calls_support.h"
#include "ish32.h"

namespace ish32 {
namespace {

using namespace ish32::testing;

constexpr time_t kVectorTime = 1714946890;  // 2024-05-05T22:08:10Z

// A pipe whose write end is fed with `bytes` by a thread, in small pieces,
// as a sender on the other side of a shell pipe would.
class Feed {
 public:
  explicit Feed(std::string bytes) : bytes_(std::move(bytes)) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read_ = fds[0];
    const int w = fds[1];
    thread_ = std::thread([this, w] {
      // a reader that stops early gives EPIPE here, not a signal for the whole test
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      for (size_t at = 0; at < bytes_.size();) {
        ssize_t n = ::write(w, bytes_.data() + at, std::min<size_t>(4000, bytes_.size() - at));
        if (n <= 0) break;
        at += size_t(n);
      }
      close(w);
    });
  }
  ~Feed() {
    close(read_);
    thread_.join();
  }
  int fd() const { return read_; }

 private:
  std::string bytes_;
  int read_ = -1;
  std::thread thread_;
};

struct Listed {
  std::string name, headerName, longName, system, coding;
  uint64_t size;
  bool hasTime;
  int64_t mtime;
  uint32_t os, volumes;
  int32_t state;
  uint32_t repaired;
};

int collect(const IshFileEntry* e, void* user) {
  EXPECT_EQ(e->struct_size, sizeof(IshFileEntry));
  static_cast<std::vector<Listed>*>(user)->push_back({e->name, e->header_name, e->long_name, e->system, e->coding,
                                                     e->size, e->has_time != 0, e->mtime, e->os, e->volumes,
                                                     e->state, e->repaired_records});
  return 1;
}

class CallsStreams : public CallsTest {
 protected:
  void TearDown() override {
    IshSetQuestionCallback(nullptr, nullptr);
    CallsTest::TearDown();
  }
  int openOut(const std::string& p) { return open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); }
};

TEST_F(CallsStreams, RestoresATextFromAPipeAsItComes) {
  const std::string out = mkdirIn("out");
  // two texts in one mail, and a damaged one that repairs
  std::string text = "From: a\n\n" + readFile(vectorPath("encoded/pair.jis7.unix.ish")) + "-- \n" +
                     readFile(vectorPath("damaged/D1-one-line-deleted.txt"));
  Feed feed(text);
  ASSERT_EQ(IshStreams(feed.fd(), -1, ("mail /f=" + out + " /q").c_str()), ISH32_OK);
  EXPECT_EQ(entriesOf(out), (std::set<std::string>{"abc.txt", "one.bin", "rand64k.bin"}));
  EXPECT_EQ(readFile(out + "/abc.txt"), readFile(vectorPath("inputs/abc.txt")));
  EXPECT_EQ(readFile(out + "/rand64k.bin"), readFile(vectorPath("inputs/rand64k.bin")));
  struct stat st{};
  stat((out + "/one.bin").c_str(), &st);
  EXPECT_EQ(st.st_mtime, kVectorTime);

  // nothing of an ISH text in the pipe
  Feed none("just words\n");
  EXPECT_EQ(IshStreams(none.fd(), -1, ("mail /f=" + out + " /q").c_str()), ISH32_NOT_ARCHIVE_FILE);
}

// A pipe whose writer is still there (tail -f of a log): a file is in place
// once it is whole, not only when more of the input comes or the pipe ends.
TEST_F(CallsStreams, AFileFromAPipeIsInPlaceWhileThePipeStaysOpen) {
  const std::string out = mkdirIn("out");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string text = readFile(vectorPath("encoded/abc.jis7.unix.ish"));
  ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  int16_t code = -1;
  std::thread call([&] { code = IshStreams(fds[0], -1, ("log /f=" + out + " /q").c_str()); });
  // the call waits for more input meanwhile; a generous bound only ends a broken run
  bool placed = false;
  for (int i = 0; i < 3000 && !placed; ++i) {
    placed = readFile(out + "/abc.txt") == readFile(vectorPath("inputs/abc.txt"));
    if (!placed) usleep(10000);
  }
  close(fds[1]);
  call.join();
  close(fds[0]);
  EXPECT_TRUE(placed) << "the file waited for the end of the pipe";
  EXPECT_EQ(code, ISH32_OK);
}

TEST_F(CallsStreams, CreatesIntoADescriptorTheTextAFileGets) {
  const std::string in = path("rand64k.bin");
  writeFile(in, readFile(vectorPath("inputs/rand64k.bin")));
  struct timespec ts[2] = {{kVectorTime, 0}, {kVectorTime, 0}};
  utimensat(AT_FDCWD, in.c_str(), ts, 0);
  ASSERT_EQ(Ish(0, (in + " /u /s8").c_str()), ISH32_OK);
  const std::string placed = readFile(path("rand64k.ish"));

  // to a descriptor: the same bytes, nothing placed
  const int out = openOut(path("stream.txt"));
  ASSERT_EQ(IshStreams(-1, out, (in + " /u /s8").c_str()), ISH32_OK);
  close(out);
  EXPECT_EQ(readFile(path("stream.txt")), placed);

  // from a descriptor that stands at the start of the file, under another name
  writeFile(path("named.bin"), "");
  const int src = open(in.c_str(), O_RDONLY | O_CLOEXEC);
  const int out2 = openOut(path("stream2.txt"));
  ASSERT_EQ(IshStreams(src, out2, "/nowhere/rand64k.bin /u /s8"), ISH32_OK);
  close(out2);
  EXPECT_EQ(readFile(path("stream2.txt")), placed);

  // from where the descriptor stands: the rest of the file
  ASSERT_EQ(lseek(src, 65536 - 3, SEEK_SET), 65536 - 3);
  ASSERT_EQ(IshStreams(src, -1, ("tail.bin /f=" + mkdirIn("o") + " /u").c_str()), ISH32_OK);
  close(src);
  ASSERT_EQ(Ish(0, (path("o/tail.ish") + " /f=" + path("o") + " /q").c_str()), ISH32_OK);
  EXPECT_EQ(readFile(path("o/tail.bin")), readFile(in).substr(65536 - 3));

  // what cannot be: a pipe to create from, placement switches with an output,
  // an output for a restore
  Feed feed("abc");
  const int sink = openOut(path("sink"));
  EXPECT_EQ(IshStreams(feed.fd(), sink, "x.bin /u"), ISH32_CANNOT_OPEN_INPUT);
  EXPECT_EQ(IshStreams(-1, sink, (in + " /u /f=" + dir_).c_str()), ISH32_COMMAND_NAME);
  EXPECT_EQ(IshStreams(-1, sink, (in + " /u /YA " + path("all.ish")).c_str()), ISH32_COMMAND_NAME);
  EXPECT_EQ(IshStreams(-1, sink, (path("rand64k.ish") + " /q").c_str()), ISH32_COMMAND_NAME);
  close(sink);
  EXPECT_EQ(readFile(path("sink")), "");
  // the output is the input
  const int self = open(in.c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_EQ(IshStreams(-1, self, (in + " /u").c_str()), ISH32_CANNOT_CREATE);
  close(self);
  EXPECT_EQ(readFile(in), readFile(vectorPath("inputs/rand64k.bin")));
}

TEST_F(CallsStreams, ListsEachFileWithWhatItsHeaderSays) {
  // a long name of our own: the header holds its 8.3 form, the title line the rest
  writeFile(path("Quarterly report.txt"), "numbers\n");
  ASSERT_EQ(Ish(0, (path("Quarterly report.txt") + " /u /ss").c_str()), ISH32_OK);
  {
    std::string bare;
    std::istringstream lines(readFile(vectorPath("encoded/abc.jis7.unix.ish")));
    for (std::string l; std::getline(lines, l);)
      if (!l.starts_with("<<<") && !l.starts_with("---")) bare += l + "\n";
    writeFile(path("bare.ish"), bare);
  }
  struct Case {
    std::string text;
    std::vector<Listed> files;  // mtime, os and repaired checked where given
  };
  const std::vector<Case> kCases = {
      {vectorPath("encoded/pair.jis7.unix.ish"),
       {{"abc.txt", "abc.txt", "abc.txt", "UNIX", "jis7", 3, true, kVectorTime, 0x30, 1, ISH32_STATE_INTACT, 0},
        {"one.bin", "one.bin", "one.bin", "UNIX", "jis7", 1, true, kVectorTime, 0x30, 1, ISH32_STATE_INTACT, 0}}},
      {vectorPath("damaged/D1-one-line-deleted.txt"),
       {{"rand64k.bin", "rand64k.bin", "rand64k.bin", "UNIX", "jis7", 65536, true, kVectorTime, 0x30, 1,
         ISH32_STATE_REPAIRABLE, 1}}},
      {vectorPath("damaged/D5-three-lines-one-block.txt"),
       {{"rand64k.bin", "rand64k.bin", "rand64k.bin", "UNIX", "jis7", 65536, true, kVectorTime, 0x30, 1,
         ISH32_STATE_DAMAGED, 0}}},
      {vectorPath("encoded/rand64k.jis7.msdos.mv400.i01"),
       {{"rand64k.bin", "rand64k.bin", "rand64k.bin", "MS-DOS", "jis7", 65536, true, kVectorTime, 0x00, 4,
         ISH32_STATE_INTACT, 0}}},
      // no title lines: no long name
      {path("bare.ish"),
       {{"abc.txt", "abc.txt", "", "UNIX", "jis7", 3, true, kVectorTime, 0x30, 1, ISH32_STATE_INTACT, 0}}},
      {path("Quarterly report.ish"),
       {{"Quarterly report.txt", "Quarterl.txt", "Quarterly report.txt", "UNIX", "shift_jis", 8, true, 0, 0x30, 1,
         ISH32_STATE_INTACT, 0}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::vector<Listed> got;
    ASSERT_EQ(IshListFiles(c.text.c_str(), -1, collect, &got), ISH32_OK);
    ASSERT_EQ(got.size(), c.files.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const Listed &g = got[i], &w = c.files[i];
      EXPECT_EQ(g.name, w.name);
      EXPECT_EQ(g.headerName, w.headerName);
      EXPECT_EQ(g.longName, w.longName);
      EXPECT_EQ(g.system, w.system);
      EXPECT_EQ(g.coding, w.coding);
      EXPECT_EQ(g.size, w.size);
      EXPECT_EQ(g.hasTime, w.hasTime);
      if (w.mtime) {
        EXPECT_EQ(g.mtime, w.mtime);
      }
      EXPECT_EQ(g.os, w.os);
      EXPECT_EQ(g.volumes, w.volumes);
      EXPECT_EQ(g.state, w.state);
      EXPECT_GE(g.repaired, w.repaired);
      if (w.repaired == 0) {
        EXPECT_EQ(g.repaired, 0u);
      }
    }
    // the same files from a descriptor
    std::vector<Listed> fromFd;
    Feed feed(readFile(c.text));
    ASSERT_EQ(IshListFiles(nullptr, feed.fd(), collect, &fromFd), ISH32_OK);
    ASSERT_EQ(fromFd.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(fromFd[i].name, got[i].name);
  }
  std::vector<Listed> got;
  writeFile(path("plain.txt"), "no ish\n");
  EXPECT_EQ(IshListFiles(path("plain.txt").c_str(), -1, collect, &got), ISH32_NOT_ARCHIVE_FILE);
  EXPECT_EQ(IshListFiles(path("missing").c_str(), -1, collect, &got), ISH32_CANNOT_OPEN);
  EXPECT_EQ(IshListFiles(nullptr, -1, collect, &got), ISH32_COMMAND_NAME);
  EXPECT_TRUE(got.empty());
  // the callback stops the listing
  std::string many;
  for (int i = 0; i < 5; ++i) many += readFile(vectorPath("encoded/pair.jis7.unix.ish"));
  writeFile(path("many.ish"), many);
  int seen = 0;
  EXPECT_EQ(IshListFiles(path("many.ish").c_str(), -1,
                         [](const IshFileEntry*, void* u) { return ++*static_cast<int*>(u) < 3 ? 1 : 0; }, &seen),
            ISH32_CANCELLED);
  EXPECT_EQ(seen, 3);
}

}  // namespace
}  // namespace ish32
