// Ish() restoring: every file of a text into the chosen folder, safe names,
// the rules for existing files, and nothing wrong or partial left behind.
#include <fcntl.h>

#include "calls_support.h"
#include "codec.h"
#include "ish32.h"

namespace ish32 {
namespace {

using namespace ish32::testing;

// An even number of seconds, so a DOS-style stamp, which counts in steps of two, can carry it
// without loss and the tests can compare times exactly.
constexpr time_t kVectorTime = 1714946890;  // 2024-05-05T22:08:10Z

// Ish() reads its question callback from state that outlives a call, so the fixture clears it
// after each test; otherwise a test that expects nobody to ask could inherit the callback of an
// earlier one.
class CallsRestore : public CallsTest {
 protected:
  void TearDown() override {
    IshSetQuestionCallback(nullptr, nullptr);
    CallsTest::TearDown();
  }
  // A copy of a vector text in the test folder.
  std::string placeText(const std::string& rel, const std::string& as) {
    // The full path is returned so that a caller can append switches to it and pass the line
    // straight to Ish().
    std::string p = path(as);
    writeFile(p, readFile(vectorPath(rel)));
    return p;
  }
  time_t mtimeOf(const std::string& p) {
    // Zeroed first, so a file that is not there gives 0, which no comparison with kVectorTime
    // accepts.
    struct stat st{};
    stat(p.c_str(), &st);
    return st.st_mtime;
  }
};

// The last two names differ only for the Japanese case, whose original is stored in inputs/ under
// a plain ASCII name.
struct RestoreCase {
  const char* text;      // in the vectors
  const char* restored;  // name of the restored file
  const char* input;     // the original in inputs/
};

// Six intact texts in several codings and line-end styles, then four damaged ones that must still
// give back the same bytes. The Japanese name is expected in UTF-8 because CallsTest::SetUp sets
// that charset.
const RestoreCase kRestoreCases[] = {
    {"encoded/abc.jis7.unix.ish", "abc.txt", "abc.txt"},
    {"encoded/empty.nkana.msdos.ish", "empty.bin", "empty.bin"},
    {"encoded/all256.jis8.unix.ish", "all256.bin", "all256.bin"},
    {"encoded/rand64k.sjis.msdos.ish", "rand64k.bin", "rand64k.bin"},
    {"encoded/text.nkana.unix.ish", "readme.txt", "readme.txt"},
    {"encoded/jname.jis7.msdos.ish", "日本語.txt", "jname-sjis-name.txt"},
    {"damaged/D1-one-line-deleted.txt", "rand64k.bin", "rand64k.bin"},
    {"damaged/D2-chars-changed.txt", "rand64k.bin", "rand64k.bin"},
    {"damaged/D3-two-lines-one-block.txt", "rand64k.bin", "rand64k.bin"},
    {"damaged/D4-mail-crlf.txt", "rand64k.bin", "rand64k.bin"},
};

TEST_F(CallsRestore, EveryTextRestoresIntoTheInputsFolder) {
  for (const RestoreCase& c : kRestoreCases) {
    SCOPED_TRACE(c.text);
    // A new folder for each case: several cases restore rand64k.bin, and with /q and no callback a
    // leftover file would end the call with ISH32_ALREADY_EXIST.
    std::string folder = mkdirIn("in");
    // The blank in the name and the ending other than .ish are deliberate: the call must take the
    // path whole and still see a text to restore.
    std::string text = folder + "/mail text.log";
    writeFile(text, readFile(vectorPath(c.text)));
    ASSERT_EQ(Ish(0, (text + " /q").c_str()), ISH32_OK);
    std::string out = folder + "/" + c.restored;
    EXPECT_EQ(readFile(out), readFile(vectorPath(std::string("inputs/") + c.input)));
    EXPECT_EQ(mtimeOf(out), kVectorTime);
    // Comparing the whole set, hidden names included, also shows that no temporary file stays
    // behind.
    EXPECT_EQ(entriesOf(folder), (std::set<std::string>{"mail text.log", c.restored}));
    removeTree(folder);
  }
}

TEST_F(CallsRestore, AQuotedReplyListsAndRestores) {
  // the damaged mail of the vectors, quoted line by line in an answer
  std::string reply = "Subject: Re: rand64k\r\n\r\nSuzuki wrote:\r\n";
  const std::string mail = readFile(vectorPath("damaged/D4-mail-crlf.txt"));
  for (size_t at = 0; at < mail.size();) {
    // A last line without a newline makes find() give npos, which min() turns into the last index.
    // For "ab\ncd" the ends are 3 and then 5, the size, so the loop stops.
    const size_t end = std::min(mail.find('\n', at), mail.size() - 1) + 1;
    reply += "> " + mail.substr(at, end - at);
    at = end;
  }
  const std::string text = path("reply.txt");
  writeFile(text, reply);
  // Filled with blanks rather than zeros, so the terminator that ends the string below has to come
  // from the call.
  std::vector<char> list(4096, ' ');
  ASSERT_EQ(IshFileList(text.c_str(), list.data(), static_cast<int>(list.size())), ISH32_OK);
  // The newlines on both sides make this match a whole line, not a part of a longer name.
  EXPECT_NE(std::string(list.data()).find("\nrand64k.bin\n"), std::string::npos) << list.data();
  ASSERT_EQ(Ish(0, (text + " /q").c_str()), ISH32_OK);
  EXPECT_EQ(readFile(path("rand64k.bin")), readFile(vectorPath("inputs/rand64k.bin")));
}

TEST_F(CallsRestore, SeveralTextsAndTheSlashFFolder) {
  std::string text = placeText("encoded/pair.jis7.unix.ish", "pair.txt");
  std::string out = mkdirIn("out dir");
  // The folder has a blank in its name and is given with a trailing slash; both must be accepted.
  ASSERT_EQ(Ish(0, (text + " /f=" + out + "/ /a").c_str()), ISH32_OK);
  EXPECT_EQ(entriesOf(out), (std::set<std::string>{"abc.txt", "one.bin"}));
  EXPECT_EQ(readFile(out + "/one.bin"), "\xA5");
  EXPECT_EQ(Ish(0, (text + " /f=" + path("none") + " /a").c_str()), ISH32_DIRECTORY);
}

TEST_F(CallsRestore, PatternsChooseTheFiles) {
  std::string text = placeText("encoded/pair.jis7.unix.ish", "pair.txt");
  struct P {
    std::string patterns;
    int16_t code;
    std::set<std::string> files;
  };
  // Matching ignores case, and several /Y add up: a pattern that finds nothing, such as "nothing",
  // is no error while another one matches. Only when no file is chosen at all is the result
  // ISH32_NOT_EXIST.
  const P kCases[] = {
      {" /Y ABC.*", ISH32_OK, {"abc.txt"}},
      {" /Y *.BIN /Y nothing", ISH32_OK, {"one.bin"}},
      {" /Y ?bc.txt /Y o?e.bin", ISH32_OK, {"abc.txt", "one.bin"}},
      {" /Y *.zip", ISH32_NOT_EXIST, {}},
      {" /Y  abc.txt", ISH32_NOT_EXIST, {}},  // the leading blank belongs to the pattern
  };
  for (const P& c : kCases) {
    SCOPED_TRACE(c.patterns);
    std::string out = mkdirIn("out");
    EXPECT_EQ(Ish(0, (text + " /f=" + out + " /a" + c.patterns).c_str()), c.code);
    EXPECT_EQ(entriesOf(out), c.files);
    removeTree(out);
  }
}

// The callback is a plain function, so it reports through these globals; each rule resets gAsked
// and sets gAnswer before its call. A nonzero answer means replace.
int gAnswer = 0;
int gAsked = 0;
std::string gQuestion;
int answer(const char* text, void*) {
  ++gAsked;
  gQuestion = text;
  return gAnswer;
}

TEST_F(CallsRestore, ExistingFilesFollowTheRule) {
  struct Rule {
    const char* what;
    const char* switches;
    bool callback;
    int answerYes;
    time_t existingTime;
    int16_t code;
    bool replaced;
    int asked;
  };
  // /r replaces only a strictly older file: one an hour behind kVectorTime gives way, while one of
  // the same second is kept as if newer. /a ignores the times, and /q leaves the choice to the
  // callback.
  const Rule kRules[] = {
      {"/r, existing older", " /r", false, 0, kVectorTime - 3600, ISH32_OK, true, 0},
      {"/r, existing newer", " /r", false, 0, kVectorTime + 3600, ISH32_MORE_FRESH, false, 0},
      {"/r, same time", " /r", false, 0, kVectorTime, ISH32_MORE_FRESH, false, 0},
      {"/a", " /a", false, 0, kVectorTime + 3600, ISH32_OK, true, 0},
      {"/q, no one to ask", " /q", false, 0, kVectorTime, ISH32_ALREADY_EXIST, false, 0},
      {"/q, no", " /q", true, 0, kVectorTime, ISH32_USER_SKIP, false, 1},
      {"/q, yes", " /q", true, 1, kVectorTime, ISH32_OK, true, 1},
      {"no rule is /q", "", true, 0, kVectorTime, ISH32_USER_SKIP, false, 1},
  };
  for (const Rule& r : kRules) {
    SCOPED_TRACE(r.what);
    std::string folder = mkdirIn("in");
    std::string text = folder + "/abc.ish.txt";
    writeFile(text, readFile(vectorPath("encoded/abc.jis7.unix.ish")));
    std::string target = folder + "/abc.txt";
    writeFile(target, "mine");
    // Set after the write, which would otherwise leave the current time on the file.
    struct timespec ts[2] = {{r.existingTime, 0}, {r.existingTime, 0}};
    utimensat(AT_FDCWD, target.c_str(), ts, 0);
    gAsked = 0;
    gAnswer = r.answerYes;
    IshSetQuestionCallback(r.callback ? answer : nullptr, nullptr);
    EXPECT_EQ(Ish(0, (text + r.switches).c_str()), r.code);
    EXPECT_EQ(readFile(target), r.replaced ? "abc" : "mine");
    // Checked for every rule, so /r and /a are also shown to decide without asking.
    EXPECT_EQ(gAsked, r.asked);
    if (r.asked) {
      EXPECT_NE(gQuestion.find(target), std::string::npos) << gQuestion;
    }
    // The text and the target, with no temporary file beside them.
    EXPECT_EQ(entriesOf(folder).size(), 2u);
    removeTree(folder);
  }
  // a read-only file is not replaced, whatever the rule
  std::string text = placeText("encoded/abc.jis7.unix.ish", "abc.ish.txt");
  writeFile(path("abc.txt"), "mine");
  // The mode changes only after the content is written, since a read-only file could not be opened
  // for writing.
  chmod(path("abc.txt").c_str(), 0444);
  EXPECT_EQ(Ish(0, (text + " /a").c_str()), ISH32_READ_ONLY);
  EXPECT_EQ(readFile(path("abc.txt")), "mine");
}

TEST_F(CallsRestore, ADamagedTextLeavesNoFileAndSaysSo) {
  std::string text = placeText("damaged/D5-three-lines-one-block.txt", "d5.txt");
  // With /a no rule for existing files can stop the call, so the result comes from the damage
  // alone.
  EXPECT_EQ(Ish(0, (text + " /a").c_str()), ISH32_CANNOT_CORRECT);
  EXPECT_EQ(entriesOf(dir_), (std::set<std::string>{"d5.txt", "run"}));
  // nor does it touch a file of the same name that was there
  writeFile(path("rand64k.bin"), "keep");
  EXPECT_EQ(Ish(0, (text + " /a").c_str()), ISH32_CANNOT_CORRECT);
  EXPECT_EQ(readFile(path("rand64k.bin")), "keep");
  EXPECT_EQ(entriesOf(dir_), (std::set<std::string>{"d5.txt", "rand64k.bin", "run"}));
}

TEST_F(CallsRestore, AFullDiskLeavesNoPartialFile) {
  std::string text = placeText("encoded/rand64k.jis7.unix.ish", "big.txt");
  std::string out = mkdirIn("out");
  // The file needs 65536 bytes and the limit is 30000, so writing fails partway. The limit is set
  // in a forked child and does not touch this process; the helper rebuilds the code from the low
  // byte of the exit status.
  EXPECT_EQ(runWithFileSizeLimit(text + " /f=" + out + " /a", 30000), ISH32_DISK_FULL);
  EXPECT_EQ(entriesOf(out), std::set<std::string>{});
  // Again with an old file in place: it must survive, so it may not be given up before the new one
  // is whole.
  writeFile(out + "/rand64k.bin", "keep");
  EXPECT_EQ(runWithFileSizeLimit(text + " /f=" + out + " /a", 30000), ISH32_DISK_FULL);
  EXPECT_EQ(readFile(out + "/rand64k.bin"), "keep");
  EXPECT_EQ(entriesOf(out), std::set<std::string>{"rand64k.bin"});
}

TEST_F(CallsRestore, TextsWithoutIshDataAndMissingInputs) {
  writeFile(path("plain.txt"), "Dear all,\nno ISH here.\n!not a header line at all, just text that starts with a bang\n");
  EXPECT_EQ(Ish(0, (path("plain.txt") + " /a").c_str()), ISH32_NOT_ARCHIVE_FILE);
  EXPECT_EQ(Ish(0, (path("missing.txt") + " /a").c_str()), ISH32_CANNOT_OPEN);
  EXPECT_EQ(entriesOf(dir_), (std::set<std::string>{"plain.txt", "run"}));
}

// An ISH text whose header holds the given name field and title name.
std::string textWithName(const PackedName& packed, const std::string& titleName, const std::string& content) {
  std::string out;
  EncodeParams params;
  // The sink appends each piece to `out` and returns 0 to let the encoder go on.
  Encoder enc([&](const uint8_t* d, size_t n) { out.append(reinterpret_cast<const char*>(d), n); return 0; }, params);
  EncodeSource src;
  src.headerName = packed;
  src.titleName = titleName;
  src.size = content.size();
  src.stamp = dosStampFromTime(kVectorTime);
  size_t at = 0;
  // Hands out the content piece by piece from `at`, and returns 0 once it is used up. The total
  // has to agree with src.size.
  Result r = enc.encode(src, [&](uint8_t* buf, size_t n) -> long {
    size_t k = std::min(n, content.size() - at);
    std::copy_n(content.data() + at, k, buf);
    at += k;
    return long(k);
  });
  // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(r.ok());
  return out;
}

// Builds the fixed 8+3 field, padded with blanks and without a dot: "sub/evil" and "txt" fill all
// 11 bytes. Longer parts are cut, but no byte is checked or changed, so the hostile names reach
// the header as given.
PackedName packed(const std::string& base, const std::string& ext) {
  PackedName p;
  p.fill(' ');
  std::copy_n(base.begin(), std::min<size_t>(base.size(), 8), p.begin());
  std::copy_n(ext.begin(), std::min<size_t>(ext.size(), 3), p.begin() + 8);
  return p;
}

TEST_F(CallsRestore, HostileNamesNeverWriteOutsideTheFolder) {
  struct Hostile {
    const char* what;
    PackedName name;
    std::string title;
  };
  // Each name goes into both the 8.3 field and the title line, so neither can offer a harmless way
  // out. The restore must still succeed, under a changed name where needed.
  const Hostile kNames[] = {
      {"../x", packed(".", "/x"), "../x"},
      {"/abs", packed("/abs", ""), "/abs"},
      {"a/b", packed("a/b", ""), "a/b"},
      {"..", packed("..", ""), ".."},
      {".", packed(".", ""), "."},
      {"blank name", packed("", ""), ""},
      {"control bytes", packed("a\x01\x1b\n", "\x7f"), "a\x01\x1b\n.\x7f"},
      {"invalid Shift-JIS", packed("\x81\xff\xa0", "\xfd"), "\x81\xff\xa0.\xfd"},
      {"long name with a separator", packed("sub/evil", "txt"), "sub/evil.txt"},
      {"long name climbing up", packed("..", "/.."), "../../.."},
  };
  for (const Hostile& h : kNames) {
    SCOPED_TRACE(h.what);
    std::string top = mkdirIn("top");
    // The output folder sits one level down, so a name that climbs shows up in a folder the test
    // watches: "../x" would land in top/, and one step further in dir_.
    std::string out = top + "/out";
    mkdir(out.c_str(), 0755);
    std::string text = path("hostile.txt");
    writeFile(text, textWithName(h.name, h.title, "payload"));
    EXPECT_EQ(Ish(0, (text + " /f=" + out + " /a").c_str()), ISH32_OK);
    EXPECT_EQ(entriesOf(top), std::set<std::string>{"out"});
    EXPECT_EQ(entriesOf(dir_), (std::set<std::string>{"hostile.txt", "run", "top"}));
    std::set<std::string> made = entriesOf(out);
    ASSERT_EQ(made.size(), 1u);
    const std::string& name = *made.begin();
    EXPECT_NE(name, ".");
    EXPECT_NE(name, "..");
    // The cast matters where char is signed: bytes from 0x80 up would count as negative and fail
    // the check.
    for (char c : name) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "in " << name;
    EXPECT_EQ(readFile(out + "/" + name), "payload");
    removeTree(top);
  }
}

TEST_F(CallsRestore, NamesCrossInTheLocaleCharset) {
  // Under CP932 the file name on disk is made of Shift-JIS bytes, the ones checked below. The next
  // SetUp puts UTF-8 back.
  setenv("ISH32_CHARSET", "CP932", 1);
  std::string text = placeText("encoded/jname.sjis.unix.ish", "j.txt");
  ASSERT_EQ(Ish(0, (text + " /a").c_str()), ISH32_OK);
  EXPECT_TRUE(exists(path("\x93\xfa\x96\x7b\x8c\xea.txt")));
  // the restore of a name made on this side: its long form comes back
  setenv("ISH32_CHARSET", "UTF-8", 1);
  // Too long for 8.3 in both parts, 18 and 4 characters, so the full name can only come back from
  // the title line.
  std::string in = path("a rather long name.text");
  writeFile(in, "long");
  ASSERT_EQ(Ish(0, (in + " /n /m /ss").c_str()), ISH32_OK);
  // A separate folder keeps the restored file apart from the original of the same name.
  std::string out = mkdirIn("out");
  ASSERT_EQ(Ish(0, (path("a rather long name.ish") + " /f=" + out + " /a").c_str()), ISH32_OK);
  EXPECT_EQ(entriesOf(out), std::set<std::string>{"a rather long name.text"});
}

}  // namespace
}  // namespace ish32
