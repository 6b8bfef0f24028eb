// The readings of a line in another form: converted back to CP932, HTML
// source decoded, quote prefixes in every form they come in.
#include <gtest/gtest.h>

#include "lineforms.h"

namespace ish32 {
namespace {

TEST(LineForms, RecodesOnlyWhatMapsBackOneToOne) {
  struct Case {
    Recoding r;
    std::string in;
    bool ok;
    std::string out;
  };
  const Case kCases[] = {
      {Recoding::Utf8, "A\xEF\xBD\xB1z", true, "A\xB1z"},               // half-width katakana
      {Recoding::Utf8, "\xE9\x99\xA2", true, "\x89\x40"},               // 院, first kanji of lead 89
      {Recoding::Utf8, "\xE9\xB5\x88", true, "\xE9\xFC"},               // 鵈, last of lead E9
      {Recoding::Utf8, "\xC2\xA5\xE2\x80\xBE", true, "\x5C\x7E"},       // yen and overline of JIS-style tools
      {Recoding::Utf8, "\xC2\xA0\xE3\x80\x80!", true, " \x81\x40!"},     // no-break and ideographic space
      {Recoding::Utf8, "\xEF\xBB\xBF\xEF\xBD\xB1", true, "\xB1"},       // a byte-order mark is dropped
      {Recoding::Utf8, "ascii only", false, ""},                         // nothing to undo
      {Recoding::Utf8, "\xE4\xBA\x9C", false, ""},                       // 亜 (lead 88): no ISH line holds it
      {Recoding::Utf8, "\xE3\x81\x82", false, ""},                       // hiragana
      {Recoding::Utf8, "\xE3\x82\xA2", false, ""},                       // full-width katakana
      {Recoding::Utf8, "\xEF\xBD", false, ""},                           // cut short
      {Recoding::Utf8, "\xC0\xAF", false, ""},                           // overlong
      {Recoding::Utf8, "\xED\xA0\x80", false, ""},                       // a surrogate
      {Recoding::EucJp, "a\x8E\xB1", true, "a\xB1"},                     // half-width katakana
      {Recoding::EucJp, "\xB1\xA1\xF2\xFE", true, "\x89\x40\xE9\xFC"},   // first and last kanji of the alphabets
      {Recoding::EucJp, "\xA1\xA1", true, "\x81\x40"},                   // ideographic space
      {Recoding::EucJp, "\x8F\xB0\xA1", false, ""},                      // JIS X 0212
      {Recoding::EucJp, "\xA4\xA2", false, ""},                          // hiragana
      {Recoding::EucJp, "\xB1", false, ""},                              // cut short
      {Recoding::Iso2022Jp, "a\x1B$B1!\x1B(Bb", true, "a\x89\x40" "b"},     // 院
      {Recoding::Iso2022Jp, "\x1B$@r~\x1B(J~", true, "\xE9\xFC~"},        // 鵈, older designations
      {Recoding::Iso2022Jp, "\x1B(I1_\x1B(B", true, "\xB1\xDF"},         // half-width katakana
      {Recoding::Iso2022Jp, "\x1B$B!!!d", true, "\x81\x40\x81\x84"},    // ideographic space, full-width mark
      {Recoding::Iso2022Jp, "\x1B$(D1!", false, ""},                      // JIS X 0212
      {Recoding::Iso2022Jp, "\x1B$B$\"", false, ""},                     // hiragana
      {Recoding::Iso2022Jp, "\x1B$B1", false, ""},                        // cut short
      {Recoding::Iso2022Jp, "plain", false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    uint8_t out[16];
    size_t n = 99;
    const bool ok = recodeLine(c.r, reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size(), out, n);
    EXPECT_EQ(ok, c.ok);
    if (ok && c.ok) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.out);
    }
  }
}

TEST(LineForms, DecodesHtmlSource) {
  struct Case {
    std::string in;
    bool changed;
    std::string out;
  };
  const Case kCases[] = {
      {"a&lt;b&gt;c&amp;d&quot;e&#39;f&apos;g", true, "a<b>c&d\"e'f'g"},
      {"&#65;&#x42;&#X43;&AMP;&nbsp;", true, "ABC& "},
      {"&#xFF71;&#38498;", true, "\xB1\x89\x40"},  // ｱ and 院 by number
      {"abc<br>", true, "abc"},
      {"abc <BR />  ", true, "abc"},
      {"abc&amp;<br/>", true, "abc&"},
      {"a<br>b", false, ""},            // only at the end
      {"&unknown; &amp &#xZZ; &#;", false, ""},
      {"&#x3042;", false, ""},          // a character no line holds stays as it is
      {"plain", false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    uint8_t out[64];
    size_t n = 0;
    const bool changed = decodeHtmlLine(reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size(), out, n);
    EXPECT_EQ(changed, c.changed);
    if (changed && c.changed) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.out);
    }
  }
}

TEST(LineForms, FindsABreakInsideAHtmlLine) {
  struct Case {
    std::string in;
    bool found;
    size_t at, next;
  };
  const Case kCases[] = {
      {"ab<br>cd", true, 2, 6},  {"ab <BR /> cd", true, 3, 10}, {"ab<br/>\tcd", true, 2, 8},
      {"a<b>c<br>", false, 0, 0},  // only at the end
      {"ab<bra>cd", false, 0, 0}, {"<br", false, 0, 0},     {"plain", false, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    size_t at = 99, next = 99;
    EXPECT_EQ(htmlBreakIn(reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size(), at, next), c.found);
    if (c.found) {
      EXPECT_EQ(at, c.at);
      EXPECT_EQ(next, c.next);
    }
  }
}

TEST(LineForms, QuotePrefixesInEveryForm) {
  struct Case {
    std::string line;
    size_t len;
    std::string canon;
  };
  const Case kCases[] = {
      {"> !!", 2, "> "},
      {">>!!", 2, ">>"},
      {"| : } \t!", 7, "| : } \t"},
      {"hanako> !!", 8, "hanako> "},
      {"HN>!!", 3, "HN>"},
      {"> taro> !!", 8, "> taro> "},
      {"a-b_9: x", 7, "a-b_9: "},
      {"\xC2\xA0\xC2\xA0!", 4, "  "},
      {"&nbsp;&gt; !", 11, " > "},
      {"\xE3\x80\x80\x81\x40!", 5, "\x01\x01"},
      {"\xEF\xBC\x9E \x81\x84!", 6, "> >"},  // full-width marks, UTF-8 and CP932
      {"\xEF\xBB\xBF!!", 3, ""},             // a byte-order mark
      {"abc!!", 0, ""},                      // a name needs its mark
      {"abcdefghijklmnopq> !", 0, ""},        // a name of 17
      {"!!S!!", 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string canon;
    EXPECT_EQ(quotePrefix(reinterpret_cast<const uint8_t*>(c.line.data()), c.line.size(), &canon), c.len);
    EXPECT_EQ(canon, c.canon);
  }
  std::string long40(50, ' ');
  EXPECT_EQ(quotePrefix(reinterpret_cast<const uint8_t*>(long40.data()), long40.size()), kMaxQuotePrefix);
}

TEST(LineForms, APrefixIsKnownAgainInEveryForm) {
  struct Case {
    std::string line;
    std::string canon;
    size_t len;
  };
  const Case kCases[] = {
      {"> x", "> ", 2},
      {"&gt; x", "> ", 5},
      {"\xEF\xBC\x9E x", "> ", 4},
      {"> > x", "> ", 2},
      {">> x", "> ", 0},
      {"hanako> x", "hanako> ", 8},
      {"hanak> x", "hanako> ", 0},
      {"\xE3\x80\x80x", "\x01", 3},
      {"\x81\x40x", "\x01", 2},
      {"\xC2\xA0\xC2\xA0x", "  ", 4},
      {"&nbsp;\xC2\xA0x", "  ", 8},
      {"x", "> ", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(matchQuotePrefix(reinterpret_cast<const uint8_t*>(c.line.data()), c.line.size(), c.canon), c.len);
  }
}

}  // namespace
}  // namespace ish32
