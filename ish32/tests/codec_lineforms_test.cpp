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
      // folded katakana back to half-width: composed and separate voiced marks, NFKC's combining ones
      {Recoding::Utf8, "\xE3\x82\xA2\xE3\x82\xAC\xE3\x83\x91", true, "\xB1\xB6\xDE\xCA\xDF"},     // アガパ
      {Recoding::Utf8, "\xE3\x82\xAB\xE3\x82\x9B\xE3\x83\xB3\xE3\x82\x99", true, "\xB6\xDE\xDD\xDE"},  // カ゛ン゙
      {Recoding::Utf8, "\xE3\x83\xB4\xE3\x83\xB7\xE3\x83\xBA", true, "\xB3\xDE\xDC\xDE\xA6\xDE"},    // ヴヷヺ
      {Recoding::Utf8, "\xE3\x80\x82\xE3\x80\x8C\xE3\x80\x8D\xE3\x80\x81\xE3\x83\xBB\xE3\x83\xBC",
       true, "\xA1\xA2\xA3\xA4\xA5\xB0"},                                                       // 。「」、・ー
      {Recoding::Utf8, "\xE3\x83\xB5", false, ""},                     // ヵ: no half-width form
      {Recoding::Utf8, "\xE3\x80\x8E", false, ""},                     // 『
      {Recoding::EucJp, "\xA5\xA2\xA5\xAC\xA1\xBC\xA1\xAB", true, "\xB1\xB6\xDE\xB0\xDE"},       // アガー゛
      {Recoding::Iso2022Jp, "\x1B$B%\"%,!<!+\x1B(B", true, "\xB1\xB6\xDE\xB0\xDE"},         // the same, the mailers' way
      {Recoding::ShiftJis, "\x83\x41\x83\x4B\x83\x70\x81\x5B\x81\x4A\x83\x94", true,
       "\xB1\xB6\xDE\xCA\xDF\xB0\xDE\xB3\xDE"},                                              // アガパー゛ヴ
      {Recoding::ShiftJis, "\x89\x83\x41\x83\x41", true, "\x89\x83\x41\xB1"},  // a trail byte 83 is no katakana
      {Recoding::ShiftJis, "\x89\x40\xB1z", false, ""},                // nothing folded
      {Recoding::ShiftJis, "\x82\xA0", false, ""},                      // hiragana: no lead 81 or 83 kana
      // windows-1252 and ISO-8859-1 read back to their bytes
      {Recoding::Latin1, "\xC2\xB1\xC3\x9F\xE2\x80\xB0@", true, "\xB1\xDF\x89@"},      // ｱﾟ and 89 40 (‰@)
      {Recoding::Latin1, "\xC2\x81\xC2\x8D\xC2\x9D\xE2\x82\xAC\xC5\xB8", true, "\x81\x8D\x9D\x80\x9F"},
      {Recoding::Latin1, "\xE3\x82\xA2", false, ""},                    // beyond both
      {Recoding::Latin1, "plain", false, ""},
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

TEST(LineForms, DecodesQuotedPrintable) {
  struct Case {
    std::string in;
    bool changed, soft;
    std::string out;
  };
  const Case kCases[] = {
      {"a=3Db=B1=DE", true, false, "a=b\xB1\xDE"},
      {"abc=", true, true, "abc"},            // a soft line break
      {"a=3D=", true, true, "a="},
      {"=1B$B%\"=1B(B", true, false, "\x1B$B%\"\x1B(B"},
      {"a=3db", true, false, "a=b"},          // lower case, as some writers have it
      {"a=G1b=", true, true, "a=G1b"},        // no hex: as it stands
      {"a=4", false, false, ""},
      {"plain", false, false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    uint8_t out[64];
    size_t n = 0;
    bool soft = !c.soft;
    const bool changed = decodeQpLine(reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size(), out, n, soft);
    EXPECT_EQ(changed, c.changed);
    if (changed && c.changed) {
      EXPECT_EQ(soft, c.soft);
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
