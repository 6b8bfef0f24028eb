// Ish() making ISH texts: the switches reach the encoder, the output lands
// where the line says, and no good file is ever lost.
#include <fcntl.h>

#include "calls_support.h"
#include "codec.h"
#include "ish32.h"
#include "placement.h"

namespace ish32 {
namespace {

using namespace ish32::testing;

// A text carries its file's time, so each input gets this mtime before it is encoded. With the
// time of the copy instead, the byte comparisons with the vectors would fail.
constexpr time_t kVectorTime = 1714946890;  // 2024-05-05T22:08:10Z, the inputs' mtime

class CallsCreate : public CallsTest {
 protected:
  // An input of the vectors under the name it was encoded with.
  std::string placeInput(const std::string& file, const std::string& name) {
    // The name matters as much as the bytes: Ish() derives the output name from it. So
    // jname-sjis-name.txt is placed as 日本語.txt before it is encoded.
    std::string p = path(name);
    writeFile(p, readFile(vectorPath("inputs/" + file)));
    // The times are set after the write, because writing would move the mtime again. The first
    // entry is the access time, the second the mtime.
    struct timespec ts[2] = {{kVectorTime, 0}, {kVectorTime, 0}};
    utimensat(AT_FDCWD, p.c_str(), ts, 0);
    return p;
  }
  // The question callback outlives a test, so it is cleared here. Otherwise an answerYes left
  // behind would let a later test replace a file where it expects ISH32_ALREADY_EXIST.
  void TearDown() override {
    IshSetQuestionCallback(nullptr, nullptr);
    CallsTest::TearDown();
  }
};

// The opening title line carries our signature where the vectors carry the
// classic converter's; everything else must be the same bytes.
std::string withOurSignature(std::string vector) {
  const std::string peer = "UNIX Ver2.01a5";
  size_t at = vector.find(peer);
  // Only a match before the first line feed is replaced, so the same words further down stay as
  // they are. In a text without a line feed, find gives npos and a match anywhere counts. The two
  // signatures may differ in length.
  if (at != std::string::npos && at < vector.find('\n')) vector.replace(at, peer.size(), kOwnSignature);
  return vector;
}

struct SwitchCase {
  const char* input;      // file in inputs/
  const char* name;       // name used when encoding
  const char* switches;
  const char* vector;     // expected text in encoded/
};

const SwitchCase kSwitchCases[] = {
    {"abc.txt", "abc.txt", "/n /m /s7", "abc.jis7.msdos.ish"},
    {"abc.txt", "abc.txt", "/u /s8", "abc.jis8.unix.ish"},
    {"abc.txt", "abc.txt", "/n /u /ss", "abc.sjis.unix.ish"},
    {"abc.txt", "abc.txt", "/n /m /sn", "abc.nkana.msdos.ish"},
    {"abc.txt", "abc.txt", "/n /c /s7", "abc.jis7.cpm.ish"},
    {"abc.txt", "abc.txt", "/n /9 /s7", "abc.jis7.os9.ish"},
    {"abc.txt", "abc.txt", "/n /? /s7", "abc.jis7.other.ish"},
    {"abc.txt", "abc.txt", "/n /* /s7", "abc.jis7.all.ish"},
    {"abc.txt", "abc.txt", "/e /u /s7", "abc.jis7.unix.esc.ish"},
    {"readme.txt", "readme.txt", "/n /t10 /u /ss", "text.sjis.unix.t10.ish"},
    {"readme.txt", "readme.txt", "/n /t0 /m /s7", "text.jis7.msdos.t0.ish"},
    {"rand64k.bin", "rand64k.bin", "/n /t50 /m /s8", "rand64k.jis8.msdos.ish"},
    {"jname-sjis-name.txt", "日本語.txt", "/n /m /ss", "jname.sjis.msdos.ish"},
};

TEST_F(CallsCreate, SwitchesGiveTheTextsOfTheVectors) {
  for (const SwitchCase& c : kSwitchCases) {
    SCOPED_TRACE(std::string(c.switches) + " -> " + c.vector);
    std::string in = placeInput(c.input, c.name);
    std::string line = in + " " + c.switches;
    ASSERT_EQ(Ish(0, line.c_str()), ISH32_OK);
    std::string out = path(ishNameFor(c.name));
    EXPECT_EQ(readFile(out), withOurSignature(readFile(vectorPath(std::string("encoded/") + c.vector))));
    // Most rows encode abc.txt again. If its output stayed, the next call would find it and, with
    // no question callback set, end with ISH32_ALREADY_EXIST.
    unlink(out.c_str());
    unlink(in.c_str());
  }
}

TEST_F(CallsCreate, OutputGoesToTheFolderOfSlashF) {
  mkdirIn("My Out");
  std::string in = placeInput("abc.txt", "My Notes.v2.txt");
  // The folder must work with and without a slash at its end. Neither path is quoted although both
  // hold a space, so the call has to read each one up to the next switch.
  for (const char* folder : {"My Out", "My Out/"}) {
    std::string line = in + " /f=" + path(folder) + " /n /m /s7";
    ASSERT_EQ(Ish(0, line.c_str()), ISH32_OK) << line;
    // Only the last extension gives way to .ish: "My Notes.v2.txt" becomes "My Notes.v2.ish".
    EXPECT_TRUE(exists(path("My Out/My Notes.v2.ish")));
    EXPECT_FALSE(exists(path("My Notes.v2.ish")));
    unlink(path("My Out/My Notes.v2.ish").c_str());
  }
  // A folder that does not exist is an error of its own.
  EXPECT_EQ(Ish(0, (in + " /f=" + path("missing") + " /n").c_str()), ISH32_DIRECTORY);
  EXPECT_EQ(Ish(0, (path("nothing.txt") + " /n /m /s7").c_str()), ISH32_CANNOT_OPEN_INPUT);
  EXPECT_EQ(Ish(0, (path("") + " /n").c_str()), ISH32_CANNOT_OPEN_INPUT);  // a folder
}

TEST_F(CallsCreate, AppendAddsATextAndMakesAMissingFile) {
  std::string abc = placeInput("abc.txt", "abc.txt");
  std::string one = placeInput("one.bin", "one.bin");
  std::string all = path("all files.ish");
  ASSERT_EQ(Ish(0, (abc + " /n /u /s7 /YA " + all).c_str()), ISH32_OK);
  std::string first = readFile(all);
  EXPECT_EQ(first, withOurSignature(readFile(vectorPath("encoded/abc.jis7.unix.ish"))));
  ASSERT_EQ(Ish(0, (one + " /n /u /s7 /YA " + all).c_str()), ISH32_OK);
  // The second text must follow the first directly, with no byte changed in the old part and
  // nothing put between them.
  EXPECT_EQ(readFile(all), first + withOurSignature(readFile(vectorPath("encoded/one.jis7.unix.ish"))));
  // /YA takes the place of the usual output, so no abc.ish may appear beside the input.
  EXPECT_FALSE(exists(path("abc.ish")));
  // both restore from the one text
  std::string back = mkdirIn("back");
  ASSERT_EQ(Ish(0, (all + " /f=" + back + " /a").c_str()), ISH32_OK);
  EXPECT_EQ(readFile(back + "/abc.txt"), "abc");
  EXPECT_EQ(readFile(back + "/one.bin"), "\xA5");
  // the append file keeps its mode
  chmod(all.c_str(), 0640);
  ASSERT_EQ(Ish(0, (abc + " /n /YA " + all).c_str()), ISH32_OK);
  struct stat st{};
  // The append works on a copy of the old text, so the mode has to be carried over to the result.
  // 0640 is chosen to differ from the usual 0644.
  stat(all.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(CallsCreate, TheInputIsNeverItsOwnOutput) {
  std::string in = path("x.ish");
  writeFile(in, "some text\n");
  // The name derived from x.ish is x.ish again, so the call would write over what it reads.
  EXPECT_EQ(Ish(0, (in + " /n /m /s7").c_str()), ISH32_CANNOT_CREATE);
  EXPECT_EQ(Ish(0, (in + " /n /YA " + in).c_str()), ISH32_CANNOT_CREATE);
  // A hard link is the same file under another path. Comparing path names would miss it, and the
  // append would change the input.
  link(in.c_str(), path("y.ish").c_str());
  EXPECT_EQ(Ish(0, (in + " /n /YA " + path("y.ish")).c_str()), ISH32_CANNOT_CREATE);
  EXPECT_EQ(readFile(in), "some text\n");
}

int gAsked = 0;
std::string gQuestion;
// The result is the answer: 1 for yes, 0 for no. The count shows whether a call asked at all, and
// the text is kept for checks after the call.
int answerYes(const char* text, void*) { ++gAsked; gQuestion = text; return 1; }
int answerNo(const char* text, void*) { ++gAsked; gQuestion = text; return 0; }

TEST_F(CallsCreate, AnExistingOutputIsReplacedOnlyAfterYes) {
  std::string in = placeInput("abc.txt", "abc.txt");
  std::string out = path("abc.ish");
  writeFile(out, "old\n");
  std::string line = in + " /n /m /s7";

  // With nobody to ask, the call must refuse and leave the old file alone.
  IshSetQuestionCallback(nullptr, nullptr);
  EXPECT_EQ(Ish(0, line.c_str()), ISH32_ALREADY_EXIST);
  EXPECT_EQ(readFile(out), "old\n");

  gAsked = 0;
  IshSetQuestionCallback(answerNo, nullptr);
  EXPECT_EQ(Ish(0, line.c_str()), ISH32_USER_CANCEL);
  EXPECT_EQ(gAsked, 1);
  EXPECT_NE(gQuestion.find(out), std::string::npos);
  EXPECT_EQ(readFile(out), "old\n");

  // A yes does not override write protection. The mode is put back afterwards so that the next
  // calls get as far as the question.
  chmod(out.c_str(), 0444);
  IshSetQuestionCallback(answerYes, nullptr);
  EXPECT_EQ(Ish(0, line.c_str()), ISH32_READ_ONLY);
  EXPECT_EQ(readFile(out), "old\n");
  chmod(out.c_str(), 0644);

  // the question comes in the locale's charset
  setenv("ISH32_CHARSET", "CP932", 1);
  // Answering no keeps the old file in place, so the last part still has something to replace.
  IshSetQuestionCallback(answerNo, nullptr);
  EXPECT_EQ(Ish(0, line.c_str()), ISH32_USER_CANCEL);
  EXPECT_TRUE(gQuestion.starts_with("\x81\x75" + out + "\x81\x76")) << gQuestion;
  setenv("ISH32_CHARSET", "UTF-8", 1);

  IshSetQuestionCallback(answerYes, nullptr);
  gAsked = 0;
  EXPECT_EQ(Ish(0, line.c_str()), ISH32_OK);
  EXPECT_EQ(gAsked, 1);
  EXPECT_EQ(readFile(out), withOurSignature(readFile(vectorPath("encoded/abc.jis7.msdos.ish"))));
  // The exact set of names shows that the replace left no temporary file or kept-aside copy.
  EXPECT_EQ(entriesOf(dir_), (std::set<std::string>{"abc.ish", "abc.txt", "run"}));
}

TEST_F(CallsCreate, AFailedAppendLeavesTheOldFileByteIdentical) {
  std::string abc = placeInput("abc.txt", "abc.txt");
  std::string big = placeInput("rand64k.bin", "rand64k.bin");
  std::string all = path("all.ish");
  ASSERT_EQ(Ish(0, (abc + " /n /u /s7 /YA " + all).c_str()), ISH32_OK);
  std::string before = readFile(all);
  struct stat st0{};
  stat(all.c_str(), &st0);

  // room for the copy of the old text, not for the new one
  EXPECT_EQ(runWithFileSizeLimit(big + " /n /u /s7 /YA " + all, before.size() + 4000), ISH32_DISK_FULL);
  EXPECT_EQ(readFile(all), before);
  struct stat st1{};
  stat(all.c_str(), &st1);
  // The same inode shows that the old file itself is still there, not a copy with equal bytes.
  EXPECT_EQ(st1.st_ino, st0.st_ino);
  // no temporary file stays behind, and a new output is not left half made
  EXPECT_EQ(runWithFileSizeLimit(big + " /n /u /s7", 4000), ISH32_DISK_FULL);
  EXPECT_EQ(entriesOf(dir_), (std::set<std::string>{"abc.txt", "all.ish", "rand64k.bin", "run"}));
}

// A set reads its input twice (the sums, then the volumes): both count.
TEST_F(CallsCreate, ProgressReachesTheWholeInput) {
  std::string in = placeInput("rand64k.bin", "rand64k.bin");
  static uint64_t lastDone, lastTotal;
  static int calls;
  static bool fell;
  IshSetProgressCallback(
      [](uint64_t d, uint64_t t, void*) {
        fell = fell || d < lastDone || (calls > 0 && t != lastTotal);
        lastDone = d;
        lastTotal = t;
        ++calls;
        return 1;
      },
      nullptr);
  for (const auto& [switches, total] : {std::pair{" /n", 65536u}, std::pair{" /n /mv400", 2 * 65536u}}) {
    SCOPED_TRACE(switches);
    lastDone = lastTotal = 0;
    calls = 0;
    fell = false;
    EXPECT_EQ(Ish(0, (in + switches).c_str()), ISH32_OK);
    EXPECT_GT(calls, 2);
    EXPECT_FALSE(fell);
    EXPECT_EQ(lastTotal, total);
    EXPECT_EQ(lastDone, total);
  }
  IshSetProgressCallback(nullptr, nullptr);
}

// /mv: the set of the vectors, each volume named after the single text, and
// restored again from any of them; to a descriptor the volumes follow one another.
TEST_F(CallsCreate, VolumesAreTheVectorsSetAndRestore) {
  const std::string in = placeInput("rand64k.bin", "rand64k.bin");
  ASSERT_EQ(Ish(0, (in + " /n /m /s7 /mv400").c_str()), ISH32_OK);
  std::string all;
  for (int v = 1; v <= 4; ++v) {
    const std::string vol = readFile(path("rand64k.i0" + std::to_string(v)));
    EXPECT_EQ(vol, withOurSignature(readFile(vectorPath("encoded/rand64k.jis7.msdos.mv400.i0" + std::to_string(v)))));
    all += vol;
  }
  EXPECT_EQ(entriesOf(dir_), (std::set<std::string>{"rand64k.bin", "rand64k.i01", "rand64k.i02", "rand64k.i03",
                                                    "rand64k.i04", "run"}));
  const std::string out = mkdirIn("out");
  ASSERT_EQ(Ish(0, (path("rand64k.i03") + " /f=" + out + " /q").c_str()), ISH32_OK);
  EXPECT_EQ(readFile(out + "/rand64k.bin"), readFile(in));

  const std::string streamed = path("streamed.txt");
  const int fd = open(streamed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(IshStreams(-1, fd, (in + " /n /m /s7 /mv400").c_str()), ISH32_OK);
  close(fd);
  EXPECT_EQ(readFile(streamed), all);

  // from a descriptor of the host, read from where it stands (twice)
  const std::string held = path("held.bin");
  writeFile(held, "skip:" + readFile(in));
  struct timespec ts[2] = {{kVectorTime, 0}, {kVectorTime, 0}};
  utimensat(AT_FDCWD, held.c_str(), ts, 0);
  const int given = open(held.c_str(), O_RDONLY);
  ASSERT_GE(given, 0);
  lseek(given, 5, SEEK_SET);
  const std::string out2 = mkdirIn("out2");
  EXPECT_EQ(IshStreams(given, -1, (in + " /f=" + out2 + " /n /m /s7 /mv400").c_str()), ISH32_OK);
  close(given);
  std::string again;
  for (int v = 1; v <= 4; ++v) again += readFile(out2 + "/rand64k.i0" + std::to_string(v));
  EXPECT_EQ(again, all);
}

// A text that fits stays one; a set of more than 255 volumes, or too few
// lines for a block, is refused before anything is written.
TEST_F(CallsCreate, VolumesOnlyWhereNeededAndNumbered) {
  const std::string abc = placeInput("abc.txt", "abc.txt");
  ASSERT_EQ(Ish(0, (abc + " /n /m /s7 /mv81").c_str()), ISH32_OK);
  EXPECT_EQ(readFile(path("abc.ish")), withOurSignature(readFile(vectorPath("encoded/abc.jis7.msdos.ish"))));
  const std::string work = mkdirIn("w");
  const std::string many = work + "/many.bin";
  writeFile(many, noise(256 * (3600 - 2), 5));  // 256 volumes of one jis7 block
  const Snapshot before = snapshot(work);
  EXPECT_EQ(Ish(0, (many + " /n /s7 /mv81").c_str()), ISH32_NOT_SUPPORT);
  EXPECT_EQ(Ish(0, (many + " /n /ss /mv81").c_str()), ISH32_COMMAND_NAME);
  EXPECT_EQ(snapshot(work), before);
  writeFile(many, noise(255 * (3600 - 2), 5));
  ASSERT_EQ(Ish(0, (many + " /n /s7 /mv81").c_str()), ISH32_OK);
  EXPECT_TRUE(exists(work + "/many.i255"));
  EXPECT_FALSE(exists(work + "/many.i256"));
}

// A volume that cannot be put in place after others were: none of the new
// set stays, and the old volumes it replaced come back.
TEST_F(CallsCreate, AVolumeThatCannotBePlacedTakesTheSetBack) {
  const std::string work = mkdirIn("w");
  const std::string in = work + "/rand64k.bin";
  writeFile(in, readFile(vectorPath("inputs/rand64k.bin")));
  writeFile(work + "/rand64k.i01", "old one\n");
  static std::string obstacle;
  obstacle = work + "/rand64k.i03";
  IshSetQuestionCallback(answerYes, nullptr);
  // made while the texts are written, after the names were looked at
  IshSetProgressCallback(
      [](uint64_t done, uint64_t, void*) {
        if (done > 0) mkdir(obstacle.c_str(), 0755);
        return 1;
      },
      nullptr);
  const Snapshot before = snapshot(work);
  gAsked = 0;
  EXPECT_EQ(Ish(0, (in + " /n /m /s7 /mv400").c_str()), ISH32_CANNOT_CREATE);
  EXPECT_EQ(gAsked, 1);  // for the old volume 1, before anything was written
  IshSetProgressCallback(nullptr, nullptr);
  rmdir(obstacle.c_str());
  EXPECT_EQ(snapshot(work), before);
}

// A file that changes between the reading for the sums and the reading for
// the volumes makes no set.
TEST_F(CallsCreate, AFileChangedWhileItIsReadMakesNoSet) {
  const std::string work = mkdirIn("w");
  static std::string input;
  input = work + "/rand64k.bin";
  writeFile(input, readFile(vectorPath("inputs/rand64k.bin")));
  IshSetProgressCallback(
      [](uint64_t done, uint64_t, void*) {
        if (done > 65536) {  // the volumes are being written: the last byte changes
          const int fd = open(input.c_str(), O_WRONLY);
          const char x = 'x';
          if (pwrite(fd, &x, 1, 65535) != 1) return 0;
          close(fd);
        }
        return 1;
      },
      nullptr);
  EXPECT_EQ(Ish(0, (input + " /n /m /s7 /mv400").c_str()), ISH32_CANNOT_OPEN_INPUT);
  IshSetProgressCallback(nullptr, nullptr);
  EXPECT_EQ(entriesOf(work), std::set<std::string>{"rand64k.bin"});
}

// /YA with volumes: each volume goes onto the end of the /YA name so changed.
TEST_F(CallsCreate, VolumesAppendToTheirOwnFiles) {
  const std::string in = placeInput("rand64k.bin", "rand64k.bin");
  writeFile(path("all.i02"), "before\n");
  ASSERT_EQ(Ish(0, (in + " /n /m /s7 /mv400 /YA " + path("all.ish")).c_str()), ISH32_OK);
  for (int v = 1; v <= 4; ++v) {
    const std::string want = withOurSignature(
        readFile(vectorPath("encoded/rand64k.jis7.msdos.mv400.i0" + std::to_string(v))));
    EXPECT_EQ(readFile(path("all.i0" + std::to_string(v))), (v == 2 ? "before\n" : "") + want);
  }
  EXPECT_FALSE(exists(path("all.ish")));
}

}  // namespace
}  // namespace ish32
