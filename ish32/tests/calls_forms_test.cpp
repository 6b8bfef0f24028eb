// The forms of ISH texts users hold, through the tool and the calls: the
// list of each is the list of the clean text, Ish() restores each, and a text
// that cannot be read back ends with the usual code and no file.
#include <cstdio>

#include "calls_support.h"
#include "forms_support.h"

namespace ish32 {
namespace {

using namespace ish32::testing;
namespace forms = ish32::test::forms;

constexpr Coding kCodings[] = {Coding::Jis7, Coding::Jis8, Coding::ShiftJis, Coding::NonKana};

// What `ish32 --list PATH` prints, the path itself taken out.
std::string listing(const std::string& path) {
  const std::string cmd = std::string(ISH32_CLI_PATH) + " --list '" + path + "' 2>&1";
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return "cannot run the tool";
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  out += "exit " + std::to_string(pclose(f));
  for (size_t at; (at = out.find(path)) != std::string::npos;) out.replace(at, path.size(), "TEXT");
  return out;
}

std::string asString(const test::Bytes& b) { return std::string(b.begin(), b.end()); }

struct Clean {
  test::Bytes data;
  forms::Lines lines;
  explicit Clean(Coding c) : data(test::xorshift(0x51F0 + static_cast<uint32_t>(c), 6000)) {
    EncodeParams p;
    p.coding = c;
    lines = test::linesOf(test::encodeBytes(data, "forms.dat", p));
  }
};

class CallsForms : public CallsTest {};

TEST_F(CallsForms, TheToolListsEveryFormLikeTheCleanText) {
  for (Coding c : kCodings) {
    const Clean clean(c);
    writeFile(path("clean.txt"), asString(test::joinLines(clean.lines)));
    const std::string want = listing(path("clean.txt"));
    ASSERT_NE(want.find("forms.dat"), std::string::npos) << want;
    ASSERT_NE(want.find("intact"), std::string::npos) << want;
    for (const forms::Form& f : forms::allForms()) {
      if (f.withoutKanaOnly && c != Coding::Jis7 && c != Coding::NonKana) continue;
      SCOPED_TRACE(f.name + " " + std::string(codingTitleWord(c)));
      writeFile(path("form.txt"), asString(f.make(clean.lines)));
      EXPECT_EQ(listing(path("form.txt")), want);
    }
  }
}

TEST_F(CallsForms, IshRestoresEveryForm) {
  for (Coding c : {Coding::Jis8, Coding::NonKana}) {
    const Clean clean(c);
    for (const forms::Form& f : forms::allForms()) {
      if (f.withoutKanaOnly && c != Coding::NonKana) continue;
      SCOPED_TRACE(f.name + " " + std::string(codingTitleWord(c)));
      const std::string out = mkdirIn("out");
      writeFile(path("form.txt"), asString(f.make(clean.lines)));
      ASSERT_EQ(Ish(0, (path("form.txt") + " /f=" + out + " /q").c_str()), ISH32_OK);
      EXPECT_EQ(readFile(out + "/forms.dat"), asString(clean.data));
      removeTree(out);
    }
  }
}

// A text that no form gives back (Shift-JIS lines whose katakana were turned
// into hiragana) ends with the usual code and leaves no file.
TEST_F(CallsForms, ATextNoFormGivesBackEndsWithTheUsualCodeAndNoFile) {
  const Clean clean(Coding::ShiftJis);
  forms::Lines l = forms::kanaFolded(forms::recoded(clean.lines, "UTF-8"));
  for (auto& s : l)
    for (size_t at; (at = s.find("\xE3\x82\xA2")) != std::string::npos;) s.replace(at, 3, "\xE3\x81\x82");  // ア to あ
  const std::string out = mkdirIn("out");
  writeFile(path("folded.txt"), asString(test::joinLines(l)));
  EXPECT_EQ(Ish(0, (path("folded.txt") + " /f=" + out + " /q").c_str()), ISH32_CANNOT_CORRECT);
  EXPECT_TRUE(entriesOf(out).empty());
  removeTree(out);
}

}  // namespace
}  // namespace ish32
