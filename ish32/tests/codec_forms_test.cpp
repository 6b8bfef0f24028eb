// ISH texts in the forms users really hold them: header lines in the other
// coding, converted to UTF-8 or EUC-JP, saved as HTML source, quoted with a
// name, indented with Unicode spaces, quoted and broken at a column. Each in
// every coding, intact and with lost, swapped and garbled lines; nothing but
// a record whose CRC holds ever counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "codec_test_support.h"
#include "forms_support.h"

namespace ish32::test {
namespace {

using forms::Form;
using forms::Lines;
using forms::allForms;

constexpr Coding kCodings[] = {Coding::Jis7, Coding::Jis8, Coding::ShiftJis, Coding::NonKana};

std::string codingName(Coding c) {
  switch (c) {
    case Coding::Jis7: return "Jis7";
    case Coding::Jis8: return "Jis8";
    case Coding::ShiftJis: return "ShiftJis";
    case Coding::NonKana: return "NonKana";
  }
  return "?";
}

// A text of two blocks or more without title lines, so that lines can be
// found by position: 0 opening title, 1-3 header copies, then per block its
// data lines, V, D.
struct Text {
  Coding coding;
  Bytes data;
  Lines lines;

  explicit Text(Coding c, uint64_t size = 8000, uint32_t seed = 5)
      : coding(c), data(xorshift(static_cast<uint32_t>(size * 31 + seed), size)) {
    EncodeParams p;
    p.coding = c;
    p.titleInterval = 0;
    lines = linesOf(encodeBytes(data, "f.bin", p));
  }
  size_t line(unsigned b, unsigned j) const { return 4 + size_t{b} * (modeParams(coding).P + 2) + (j - 1); }
  void erase(std::vector<size_t> idx) {
    std::sort(idx.rbegin(), idx.rend());
    for (size_t i : idx) lines.erase(lines.begin() + static_cast<long>(i));
  }
  // One letter changed: the line stays valid CP932, its record CRC fails.
  void garble(size_t i) {
    std::string& l = lines[i];
    for (size_t k = 10; k < l.size(); ++k)
      if (l[k] >= 'A' && l[k] < 'Y') {
        ++l[k];
        return;
      }
    FAIL() << "nothing to garble";
  }
};

// Two lines lost in block 0; in block 1 two neighbours swapped and one line garbled.
void lostSwappedGarbled(Text& t) {
  std::swap(t.lines[t.line(1, 2)], t.lines[t.line(1, 3)]);
  t.garble(t.line(1, 9));
  t.erase({t.line(0, 3), t.line(0, 7)});
}
constexpr unsigned kRepairedByDamage = 3;

struct Case {
  std::string name;
  Coding coding;
  const Form* form;
  bool damaged;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> allCases() {
  std::vector<Case> out;
  for (const Form& f : allForms())
    for (Coding c : kCodings)
      for (bool damaged : {false, true})
        if (!f.withoutKanaOnly || c == Coding::Jis7 || c == Coding::NonKana)
        out.push_back({f.name + "_" + codingName(c) + (damaged ? "_LostSwappedGarbled" : ""), c, &f, damaged});
  return out;
}

class FormTest : public testing::TestWithParam<Case> {};

TEST_P(FormTest, RestoresLikeTheCleanText) {
  const Case& c = GetParam();
  Text t(c.coding);
  if (c.damaged) lostSwappedGarbled(t);
  const Bytes text = c.form->make(t.lines);
  ASSERT_FALSE(text.empty());
  Result status;
  const auto files = decodeBytes(text, &status);
  ASSERT_EQ(status.status, Status::Ok);
  ASSERT_EQ(files.size(), 1u) << "one attempt, no false start";
  EXPECT_EQ(files[0].info.coding, c.coding);
  EXPECT_EQ(files[0].info.localName(), "f.bin");
  EXPECT_EQ(files[0].result.outcome, c.damaged ? Outcome::Repaired : Outcome::Ok);
  EXPECT_EQ(files[0].result.repairedRecords, c.damaged ? kRepairedByDamage : 0u);
  EXPECT_TRUE(files[0].data == t.data);
}

INSTANTIATE_TEST_SUITE_P(Forms, FormTest, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.name; });

// Damage to the form itself: what it spoils is one line, rebuilt like any
// lost line; what reads right counts only when its CRC holds.
struct Damage {
  std::string name;
  Coding coding;
  std::function<Bytes(Text&)> make;
  Outcome outcome;
  unsigned repaired;
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

// The first byte at or after `from` in line i that satisfies pred, or npos.
size_t findIn(const std::string& l, size_t from, const std::function<bool(unsigned char)>& pred) {
  for (size_t k = from; k < l.size(); ++k)
    if (pred(static_cast<unsigned char>(l[k]))) return k;
  return std::string::npos;
}
bool utf8Lead3(unsigned char c) { return c >= 0xE0 && c <= 0xEF; }

class FormDamageTest : public testing::TestWithParam<Damage> {};

TEST_P(FormDamageTest, SpoilsOneLineAtMost) {
  const Damage& d = GetParam();
  Text t(d.coding);
  const Bytes text = d.make(t);
  ASSERT_FALSE(text.empty());
  const auto files = decodeBytes(text);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].result.outcome, d.outcome);
  EXPECT_EQ(files[0].result.repairedRecords, d.repaired);
  if (files[0].result.good()) {
    EXPECT_TRUE(files[0].data == t.data);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FormDamageTest,
    testing::Values(
        // a kanji changed into another one that maps back: the CRC tells
        Damage{"Utf8KanjiChanged", Coding::ShiftJis,
               [](Text& t) {
                 Lines l = forms::recoded(t.lines, "UTF-8");
                 std::string& s = l[t.line(0, 5)];
                 const size_t at = findIn(s, 1, [](unsigned char c) { return c >= 0xE5 && c <= 0xE8; });
                 if (at == std::string::npos) return Bytes{};
                 ++s[at];  // another block of CJK ideographs, still in CP932's level 1 or 2
                 return joinLines(l);
               },
               Outcome::Repaired, 1},
        Damage{"Utf8LineCutInsideACharacter", Coding::Jis8,
               [](Text& t) {
                 Lines l = forms::recoded(t.lines, "UTF-8");
                 std::string& s = l[t.line(1, 4)];
                 const size_t at = findIn(s, 20, utf8Lead3);
                 if (at == std::string::npos) return Bytes{};
                 s.resize(at + 1);
                 return joinLines(l);
               },
               Outcome::Repaired, 1},
        Damage{"Utf8HiraganaInALine", Coding::NonKana,
               [](Text& t) {
                 Lines l = forms::recoded(t.lines, "UTF-8");
                 l[t.line(0, 9)].insert(30, "\xE3\x81\x82");
                 return joinLines(l);
               },
               Outcome::Repaired, 1},
        Damage{"EucJpStrayByte", Coding::ShiftJis,
               [](Text& t) {
                 Lines l = forms::recoded(t.lines, "EUC-JP");
                 l[t.line(1, 2)].insert(12, "\x8F");
                 return joinLines(l);
               },
               Outcome::Repaired, 1},
        // one line of a converted text left as it was (pasted in from the original)
        Damage{"Utf8TextWithOneLineUntouched", Coding::Jis8,
               [](Text& t) {
                 Lines l = forms::recoded(t.lines, "UTF-8");
                 l[t.line(0, 11)] = t.lines[t.line(0, 11)];
                 return joinLines(l);
               },
               Outcome::Ok, 0},
        // a record from another file with the same header: its CRC holds, its block's V and D do not
        Damage{"Utf8ForeignRecord", Coding::ShiftJis,
               [](Text& t) {
                 Text other(Coding::ShiftJis, t.data.size(), 77);
                 t.lines[t.line(0, 20)] = other.lines[other.line(0, 20)];
                 return joinLines(forms::recoded(t.lines, "UTF-8"));
               },
               Outcome::Repaired, 1},
        Damage{"HtmlBrokenEntity", Coding::Jis7,
               [](Text& t) {
                 Lines l = forms::html(t.lines, forms::htmlEscaped, "<br>");
                 std::string& s = l[1 + t.line(0, 6)];
                 const size_t at = s.find("&", 1);
                 if (at == std::string::npos) return Bytes{};
                 s.erase(s.find(';', at), 1);
                 return joinLines(l);
               },
               Outcome::Repaired, 1},
        // quoted and broken: a piece lost, a piece that lost its mark, a piece garbled
        Damage{"QuotedBrokenPieceLost", Coding::Jis8,
               [](Text& t) {
                 Lines l = forms::prefixed(forms::brokenAt(t.lines, 40), "> ");
                 l.erase(l.begin() + 2 * static_cast<long>(t.line(0, 7)));
                 return joinLines(l);
               },
               Outcome::Repaired, 1},
        Damage{"QuotedBrokenPieceWithoutItsMark", Coding::ShiftJis,
               [](Text& t) {
                 Lines l = forms::prefixed(forms::brokenAt(t.lines, 40), "> ");
                 l[2 * t.line(1, 3) + 1].erase(0, 2);
                 return joinLines(l);
               },
               Outcome::Ok, 0},
        Damage{"QuotedBrokenHeaderPieceGarbled", Coding::NonKana,
               [](Text& t) {
                 Lines l = forms::prefixed(forms::brokenAt(t.lines, 40), "> ");
                 // the first header copy's pieces start after the title's two
                 l[2][5] = l[2][5] == '!' ? '"' : '!';
                 return joinLines(l);
               },
               Outcome::Ok, 0},
        // the header in the other coding, two copies spoilt
        Damage{"HeaderOtherCodingTwoCopiesSpoilt", Coding::Jis8,
               [](Text& t) {
                 Lines l = forms::headerInOtherCoding(t.lines);
                 l[1].resize(30);
                 l.erase(l.begin() + 3);
                 return joinLines(l);
               },
               Outcome::Ok, 0},
        Damage{"Utf8ThreeLostInOneBlock", Coding::Jis8,
               [](Text& t) {
                 t.erase({t.line(1, 1), t.line(1, 2), t.line(1, 3)});
                 return joinLines(forms::recoded(t.lines, "UTF-8"));
               },
               Outcome::Damaged, 0}),
    [](const testing::TestParamInfo<Damage>& i) { return i.param.name; });

// Beyond what the check records rebuild, every form fails cleanly: never a wrong file.
TEST(Forms, ThreeLostInABlockFailInEveryForm) {
  for (const Form& f : allForms()) {
    SCOPED_TRACE(f.name);
    Text t(f.withoutKanaOnly ? Coding::NonKana : Coding::ShiftJis);
    t.erase({t.line(0, 4), t.line(0, 5), t.line(0, 6)});
    const auto files = decodeBytes(f.make(t.lines));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].result.outcome, Outcome::Damaged);
  }
}

// The header recoded alone, from the shared vectors: all eight pairings of
// data mode and header coding, with a header copy lost and with data lines lost.
TEST(Forms, HeaderInEitherCodingForEveryModeFromTheVectors) {
  const Bytes input = readFile(vectorsDir() + "/inputs/readme.txt");
  for (const char* mode : {"jis7", "jis8", "sjis", "nkana"}) {
    const Lines ownCoding = linesOf(readFile(vectorsDir() + "/encoded/text." + std::string(mode) + ".msdos.ish"));
    const Lines otherCoding = forms::headerInOtherCoding(ownCoding);
    ASSERT_NE(ownCoding[1], otherCoding[1]);
    for (const Lines* l : {&ownCoding, &otherCoding}) {
      struct Variant {
        const char* name;
        std::vector<size_t> lost;
        unsigned repaired;
      };
      for (const Variant& v : {Variant{"intact", {}, 0}, Variant{"first header copy lost", {1}, 0},
                               Variant{"last header copy lost", {3}, 0},
                               Variant{"two data lines lost", {6, 30}, 2},
                               Variant{"header copy and a data line lost", {2, 11}, 1}}) {
        SCOPED_TRACE(std::string(mode) + (l == &ownCoding ? ", own header coding, " : ", other header coding, ") +
                     v.name);
        Lines text = *l;
        for (auto it = v.lost.rbegin(); it != v.lost.rend(); ++it) text.erase(text.begin() + static_cast<long>(*it));
        Result status;
        const auto files = decodeBytes(joinLines(text), &status);
        ASSERT_EQ(status.status, Status::Ok);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].result.outcome, v.repaired ? Outcome::Repaired : Outcome::Ok);
        EXPECT_EQ(files[0].result.repairedRecords, v.repaired);
        EXPECT_TRUE(files[0].data == input);
        EXPECT_EQ(files[0].info.localName(), "readme.txt");
      }
    }
  }
}

// The shared vectors (the classic converter's own texts) as nkf, a mailer,
// a Windows editor, a browser and a mail leave them: each byte for byte.
TEST(Forms, TheVectorsInTheFormsTheyReachUsersIn) {
  const std::vector<std::string> kForms = {"NkfUtf8", "NkfIso2022Jp", "NkfShiftJisFolded", "Nfkc",
                                           "Utf16LeWithBom", "MojibakeWindows1252", "QuotedPrintableShiftJis"};
  struct Vector {
    const char* text;
    const char* input;
  };
  for (const Vector v : {Vector{"text", "readme.txt"}, Vector{"rand64k", "rand64k.bin"}, Vector{"all256", "all256.bin"},
                         Vector{"jname", "jname-sjis-name.txt"}})
    for (const char* mode : {"jis7", "jis8", "sjis", "nkana"}) {
      const Lines lines =
          linesOf(readFile(vectorsDir() + "/encoded/" + v.text + "." + mode + ".msdos.ish"));
      const Bytes input = readFile(vectorsDir() + "/inputs/" + v.input);
      auto check = [&](const std::string& form, const Bytes& text) {
        SCOPED_TRACE(std::string(v.text) + "." + mode + " " + form);
        const auto files = decodeBytes(text);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].result.outcome, Outcome::Ok);
        EXPECT_TRUE(files[0].data == input);
      };
      for (const Form& f : allForms())
        if (std::find(kForms.begin(), kForms.end(), f.name) != kForms.end()) check(f.name, f.make(lines));
      check("AttachedInBase64", forms::mailForms()[0].make(lines));
    }
}

// A log that holds a converted text, an untouched one and one in EUC-JP:
// each is read in its own form.
TEST(Forms, ALogWithConvertedAndUntouchedTexts) {
  Text a(Coding::ShiftJis), b(Coding::Jis8, 5000), c(Coding::NonKana, 3000), d(Coding::Jis8, 4000, 9);
  Lines log = {"2024-05-06 ログ", "転送されたテキスト:"};
  for (const auto& l : forms::recoded(a.lines, "UTF-8")) log.push_back(l);
  log.push_back("----");
  for (const auto& l : b.lines) log.push_back(l);  // as the classic converter wrote it
  for (const auto& l : forms::recoded(c.lines, "EUC-JP")) log.push_back(l);
  for (const auto& l : forms::recoded(d.lines, "UTF-8")) log.push_back(l);
  const auto files = decodeBytes(joinLines(log));
  ASSERT_EQ(files.size(), 4u);
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(files[i].result.outcome, Outcome::Ok) << i;
  EXPECT_TRUE(files[0].data == a.data);
  EXPECT_TRUE(files[1].data == b.data);
  EXPECT_TRUE(files[2].data == c.data);
  EXPECT_TRUE(files[3].data == d.data);
}

// Half-width katakana folded one by one into full-width ones (a voiced mark
// on its own), in a jis8 header too: each maps back to its byte. A text
// whose lines hold full-width katakana that no fold makes (ヵ) stays unread.
TEST(Forms, KanaFoldedIntoFullWidthIsRead) {
  for (Coding c : {Coding::Jis8, Coding::ShiftJis, Coding::NonKana}) {
    SCOPED_TRACE(codingName(c));
    Text t(c);
    const auto files = decodeBytes(joinLines(forms::kanaFolded(forms::recoded(t.lines, "UTF-8"))));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].result.outcome, Outcome::Ok);
    EXPECT_TRUE(files[0].data == t.data);
  }
  Text t(Coding::ShiftJis);
  Lines l = forms::kanaFolded(forms::recoded(t.lines, "UTF-8"));
  size_t spoilt = 0;
  for (size_t i = 4; i < l.size() && spoilt < 3; ++i)
    if (const size_t at = l[i].find("\xE3\x82\xAB"); at != std::string::npos) {  // カ
      l[i].replace(at, 3, "\xE3\x83\xB5");  // ヵ
      ++spoilt;
      i += 1;
    }
  ASSERT_EQ(spoilt, 3u);
  const auto files = decodeBytes(joinLines(l));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_FALSE(files[0].result.good());
}

// A long name in the opening title line survives the conversion.
TEST(Forms, JapaneseNamesOfConvertedTexts) {
  const Lines vector = linesOf(readFile(vectorsDir() + "/encoded/jname.nkana.msdos.ish"));
  EncodeParams p;
  p.coding = Coding::NonKana;
  const Bytes data = xorshift(3, 500);
  const Lines longName = linesOf(encodeBytes(data, "日本語の説明書.txt", p));
  for (const char* to : {"UTF-8", "EUC-JP", "ISO-2022-JP"}) {
    SCOPED_TRACE(to);
    auto files = decodeBytes(joinLines(forms::recoded(vector, to)));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].result.outcome, Outcome::Ok);
    EXPECT_EQ(files[0].info.localName(), "日本語.txt");
    EXPECT_TRUE(files[0].data == readFile(vectorsDir() + "/inputs/jname-sjis-name.txt"));
    files = decodeBytes(joinLines(forms::recoded(longName, to)));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].info.localName(), "日本語の説明書.txt");
    EXPECT_TRUE(files[0].data == data);
  }
}

}  // namespace
}  // namespace ish32::test
