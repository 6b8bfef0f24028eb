// Output names, names made safe, restore patterns and text in the locale's
// character set.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "ansi.h"
#include "placement.h"

namespace ish32 {
namespace {

TEST(CallsNames, IshNameReplacesTheLastExtension) {
  const std::pair<const char*, const char*> kCases[] = {
      {"notes.txt", "notes.ish"}, {"x.tar.gz", "x.tar.ish"}, {"README", "README.ish"},
      {".hidden", ".ish"},        {"a.", "a.ish"},           {"a.ish", "a.ish"},
      {"My File.doc", "My File.ish"},
  };
  for (auto [in, out] : kCases) EXPECT_EQ(ishNameFor(in), out) << in;
}

TEST(CallsNames, FolderAndBaseOfAPath) {
  EXPECT_EQ(folderOf("/home/u/a.txt"), "/home/u");
  EXPECT_EQ(folderOf("/a.txt"), "/");
  EXPECT_EQ(folderOf("a.txt"), ".");
  EXPECT_EQ(baseName("/home/u/a b.txt"), "a b.txt");
  EXPECT_EQ(joinPath("/out/", "x"), "/out/x");
  EXPECT_EQ(joinPath("/out", "x"), "/out/x");
  EXPECT_EQ(joinPath("/", "x"), "/x");
}

// New files get 0666 less the umask, read without changing it: before the
// process has a second thread and after.
TEST(CallsNames, DefaultFileModeIsTheUmasksAndLeavesItAsItWas) {
  const mode_t saved = umask(027);
  EXPECT_EQ(defaultFileMode(), mode_t(0640));
  EXPECT_EQ(umask(027), mode_t(027));
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread other([&] {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return done; });
  });
  umask(002);
  EXPECT_EQ(defaultFileMode(), mode_t(0664));
  EXPECT_EQ(umask(002), mode_t(002));
  {
    std::lock_guard<std::mutex> l(m);
    done = true;
  }
  cv.notify_one();
  other.join();
  umask(saved);
}

struct SafeCase {
  std::string name;
  std::string charset;
  std::string expected;
};

TEST(CallsNames, HostileNamesStayInsideTheFolder) {
  const SafeCase kCases[] = {
      {"../x", "UTF-8", ".._x"},
      {"/abs", "UTF-8", "_abs"},
      {"a/b", "UTF-8", "a_b"},
      {"a\\b:c", "UTF-8", "a_b_c"},
      {"..", "UTF-8", "__"},
      {".", "UTF-8", "_"},
      {"", "UTF-8", "_"},
      {std::string("a\x01\x1f\x7f" "b", 5), "UTF-8", "a___b"},
      {std::string("\n"), "UTF-8", "_"},
      {"readme.txt", "UTF-8", "readme.txt"},
      {"日本語.txt", "UTF-8", "日本語.txt"},
      // a trail byte 5C ("\") of a Shift-JIS character is no separator
      {"\x95\x5c.txt", "CP932", "\x95\x5c.txt"},
      // but an invalid lead byte alone is taken as it stands
      {"\x81/x", "CP932", "\x81_x"},
      // in EUC-JP too: a lead byte before "/" does not hide it (found by fuzzing)
      {"55*\xfa/\x96{", "EUC-JP", "55*\xfa_\x96{"},
      {"\xa4\xa2/x", "EUC-JP", "\xa4\xa2_x"},
      {"\x8f/a\x8e/", "EUC-JP", "\x8f_a\x8e_"},
  };
  for (const SafeCase& c : kCases) {
    std::string got = safeFileName(c.name, c.charset);
    EXPECT_EQ(got, c.expected) << "name [" << c.name << "]";
    EXPECT_EQ(got.find('/'), std::string::npos);
    EXPECT_NE(got, ".");
    EXPECT_NE(got, "..");
  }
}

TEST(CallsNames, OverlongNamesAreCutAtWholeCharacters) {
  std::string name;
  for (int i = 0; i < 200; ++i) name += "あ";  // 600 bytes in UTF-8
  name += ".txt";
  std::string got = safeFileName(name, "UTF-8");
  EXPECT_LE(got.size(), 255u);
  EXPECT_TRUE(got.ends_with(".txt"));
  EXPECT_EQ(convertText(got, "UTF-8", "UTF-32LE", '?').find('?'), std::string::npos);
}

TEST(CallsNames, PatternsMatchWithWildcardsAndIgnoreAsciiCase) {
  struct P {
    const char* pattern;
    const char* name;
    const char* charset;
    bool match;
  };
  const P kCases[] = {
      {"*.LZH", "archive.lzh", "UTF-8", true},
      {"*.lzh", "ARCHIVE.LZH", "UTF-8", true},
      {"README.DOC", "readme.doc", "UTF-8", true},
      {"*.lzh", "archive.lzh.txt", "UTF-8", false},
      {"a?c", "abc", "UTF-8", true},
      {"a?c", "ac", "UTF-8", false},
      {"a?c", "aあc", "UTF-8", true},      // "?" is one character, not one byte
      {"?.txt", "日.txt", "UTF-8", true},
      {"*", "", "UTF-8", true},
      {"", "a", "UTF-8", false},
      {"a*b*c", "aXXbYYc", "UTF-8", true},
      {"a*b*c", "aXXbYY", "UTF-8", false},
      {"*.txt", "日本語.txt", "UTF-8", true},
      {"ａ*", "Ａbc", "UTF-8", false},     // case is ignored for ASCII only
      // Shift-JIS: "?" takes both bytes; the trail byte 41 ("A") is not a letter here
      {"?.txt", "\x83\x41.txt", "CP932", true},
      {"\x83\x61.txt", "\x83\x41.txt", "CP932", false},
      {" b", " B", "UTF-8", true},
      {" b", "b", "UTF-8", false},
  };
  for (const P& c : kCases)
    EXPECT_EQ(matchPattern(c.pattern, c.name, c.charset), c.match)
        << c.pattern << " vs " << c.name;
}

TEST(CallsNames, TextIsConvertedIntoTheLocaleCharset) {
  EXPECT_EQ(fromUtf8("「a」", "CP932"), "\x81\x75" "a" "\x81\x76");
  EXPECT_EQ(fromUtf8("abc", "UTF-8"), "abc");
  // what the charset cannot hold becomes "?", the rest stays
  EXPECT_EQ(fromUtf8("a日b", "ISO-8859-1"), "a???b");
  EXPECT_EQ(convertText("\x83\x41", "CP932", "UTF-8"), "ア");
  EXPECT_EQ(convertText("\xff" "a", "CP932", "UTF-8", '_'), "_a");
}

TEST(CallsNames, LocaleCharsetFollowsTheEnvironment) {
  setenv("ISH32_CHARSET", "CP932", 1);
  EXPECT_EQ(localeCharset(), "CP932");
  unsetenv("ISH32_CHARSET");
  const char* old = getenv("LC_ALL");
  std::string saved = old ? old : "";
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(localeCharset(), "UTF-8");  // plain ASCII is taken as UTF-8
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(localeCharset(), "UTF-8");
  if (old) setenv("LC_ALL", saved.c_str(), 1); else unsetenv("LC_ALL");
}

}  // namespace
}  // namespace ish32

namespace ish32 {
namespace {

class CallsTempFile : public ::testing::TestWithParam<bool> {};

// Both kinds of temporary file: unnamed, and hidden-named for file systems
// without unnamed files.
TEST_P(CallsTempFile, NothingStaysButWhatIsCommitted) {
  char templ[] = "/tmp/ish32-temp-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  std::string dir = templ;
  auto entries = [&] {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
      closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  auto write = [](int fd, const std::string& s) { return ::write(fd, s.data(), s.size()) == ssize_t(s.size()); };
  const std::string target = dir + "/out.bin";
  {
    TempFile t;
    ASSERT_TRUE(t.create(dir, "out.bin", GetParam()));
    ASSERT_TRUE(write(t.fd(), "first"));
  }  // dropped: gone
  EXPECT_EQ(entries(), std::vector<std::string>{});
  {
    TempFile t;
    ASSERT_TRUE(t.create(dir, "out.bin", GetParam()));
    ASSERT_TRUE(write(t.fd(), "first"));
    EXPECT_EQ(t.commit(target, false, 0640, time_t(1714946890), false), 0);
  }
  {
    TempFile t;  // without replace an existing file is never touched
    ASSERT_TRUE(t.create(dir, "out.bin", GetParam()));
    ASSERT_TRUE(write(t.fd(), "second"));
    EXPECT_EQ(t.commit(target, false, 0644, std::nullopt, false), EEXIST);
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"out.bin"});
  struct stat st{};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_mtime, time_t(1714946890));
  {
    TempFile t;
    ASSERT_TRUE(t.create(dir, "out.bin", GetParam()));
    ASSERT_TRUE(write(t.fd(), "third"));
    EXPECT_EQ(t.commit(target, true, 0644, std::nullopt, true), 0);
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"out.bin"});
  char buf[16] = {};
  int fd = open(target.c_str(), O_RDONLY);
  EXPECT_EQ(read(fd, buf, sizeof buf), 5);
  close(fd);
  EXPECT_STREQ(buf, "third");
  unlink(target.c_str());
  rmdir(dir.c_str());
}

INSTANTIATE_TEST_SUITE_P(Calls, CallsTempFile, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "Hidden"; });

}  // namespace
}  // namespace ish32
