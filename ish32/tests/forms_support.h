// The forms today's tools give an ISH text: converted from CP932, saved as
// HTML source, quoted with names, indented with Unicode spaces, broken at a
// column, its header lines coded the other way. Each works on the lines of a
// text as the classic converter wrote them (CP932 bytes).
#pragma once

#include <iconv.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec.h"
#include "codec_test_support.h"
#include "coding.h"
#include "records.h"

namespace ish32::test::forms {

using Lines = std::vector<std::string>;

inline std::string iconvOf(const std::string& s, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, iconv_t(-1)) << from << " -> " << to;
  if (cd == iconv_t(-1)) return {};
  std::string out(s.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(s.data());
  size_t inLeft = s.size();
  char* o = out.data();
  size_t oLeft = out.size();
  const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
  iconv_close(cd);
  EXPECT_NE(r, size_t(-1)) << "not convertible: " << s;
  out.resize(out.size() - oLeft);
  return out;
}

inline Lines recoded(Lines l, const char* to) {
  for (auto& s : l) s = iconvOf(s, "CP932", to);
  return l;
}

inline Lines prefixed(Lines l, const std::string& prefix) {
  for (auto& s : l) s.insert(0, prefix);
  return l;
}

inline Lines suffixed(Lines l, const std::string& suffix) {
  for (auto& s : l) s += suffix;
  return l;
}

// Lines of CP932 text broken at a display column, as a terminal or a
// mail client wraps them: a double-byte character is never split.
inline Lines brokenAt(const Lines& l, size_t cols) {
  Lines out;
  for (const auto& s : l) {
    size_t at = 0;
    while (at < s.size()) {
      size_t end = at;
      while (end < s.size()) {
        const auto c = static_cast<unsigned char>(s[end]);
        const size_t w = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
        if (end - at + w > cols) break;
        end += w;
      }
      out.push_back(s.substr(at, end - at));
      at = end;
    }
  }
  return out;
}

inline std::string htmlEscaped(const std::string& s) {
  std::string o;
  for (char c : s) {
    switch (c) {
      case '&': o += "&amp;"; break;
      case '<': o += "&lt;"; break;
      case '>': o += "&gt;"; break;
      case '"': o += "&quot;"; break;
      case '\'': o += "&#39;"; break;
      default: o += c;
    }
  }
  return o;
}

// An HTML writer that keeps to ASCII: markup characters and every character
// beyond ASCII of a UTF-8 line as numeric references.
inline std::string htmlNumeric(const std::string& utf8) {
  std::string o;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      if (c == '&' || c == '<' || c == '>' || c == '"' || c == '\'') o += "&#" + std::to_string(c) + ";";
      else o += static_cast<char>(c);
      ++i;
      continue;
    }
    const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    uint32_t cp = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    char hex[16];
    std::snprintf(hex, sizeof hex, "&#x%X;", cp);
    o += hex;
    i += n;
  }
  return o;
}

inline Lines html(Lines l, std::string (*escape)(const std::string&), const std::string& br) {
  for (auto& s : l) s = escape(s) + br;
  l.insert(l.begin(), "<html><body><pre>");
  l.push_back("</pre></body></html>");
  return l;
}

// Half-width katakana folded into full-width ones (UTF-8), as some converters do.
inline Lines kanaFolded(Lines utf8) {
  // U+FF61 ... U+FF9F in order
  static const char* const kFull[] = {
      "。", "「", "」", "、", "・", "ヲ", "ァ", "ィ", "ゥ", "ェ", "ォ", "ャ", "ュ", "ョ", "ッ", "ー",
      "ア", "イ", "ウ", "エ", "オ", "カ", "キ", "ク", "ケ", "コ", "サ", "シ", "ス", "セ", "ソ", "タ",
      "チ", "ツ", "テ", "ト", "ナ", "ニ", "ヌ", "ネ", "ノ", "ハ", "ヒ", "フ", "ヘ", "ホ", "マ", "ミ",
      "ム", "メ", "モ", "ヤ", "ユ", "ヨ", "ラ", "リ", "ル", "レ", "ロ", "ワ", "ン", "゛", "゜"};
  for (auto& s : utf8) {
    std::string o;
    for (size_t i = 0; i < s.size();) {
      if (i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xEF &&
          (static_cast<unsigned char>(s[i + 1]) == 0xBD || static_cast<unsigned char>(s[i + 1]) == 0xBE)) {
        const uint32_t cp = 0xF000 | (static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6 |
                            (static_cast<unsigned char>(s[i + 2]) & 0x3F);
        if (cp >= 0xFF61 && cp <= 0xFF9F) {
          o += kFull[cp - 0xFF61];
          i += 3;
          continue;
        }
      }
      o += s[i++];
    }
    s = o;
  }
  return utf8;
}

// The three header lines (those that begin with '!' or '#') coded in the
// other header coding: 63 bytes in jis7, 69 in jis8, the CRC made anew.
inline Lines headerInOtherCoding(Lines l) {
  int done = 0;
  for (auto& s : l) {
    if (s.empty() || (s[0] != '!' && s[0] != '#')) continue;
    const Coding from = s[0] == '!' ? Coding::Jis7 : Coding::Jis8;
    const Coding to = from == Coding::Jis7 ? Coding::Jis8 : Coding::Jis7;
    const unsigned fromLen = modeParams(from).L, toLen = modeParams(to).L;
    uint8_t rec[kMaxRecord] = {}, out[kMaxRecord] = {};
    if (!decodeRecord(from, reinterpret_cast<const uint8_t*>(s.data()), s.size(), rec)) continue;
    Header h;
    if (!parseHeader(rec, fromLen, h)) continue;
    std::memcpy(out, rec, std::min(fromLen, toLen) - 2);
    setRecordCrc(out, toLen);
    uint8_t line[kMaxLine];
    const unsigned n = encodeRecord(to, out, line);
    s.assign(reinterpret_cast<const char*>(line), n);
    ++done;
  }
  EXPECT_EQ(done, 3);
  return l;
}

// Every form, as a text of lines that the classic converter wrote.
struct Form {
  std::string name;
  std::function<Bytes(const Lines&)> make;
  bool withoutKanaOnly = false;  // the form cannot hold half-width katakana
};

inline Bytes lf(const Lines& l) { return joinLines(l); }
inline Bytes crlf(const Lines& l) { return joinLines(l, "\r\n"); }

inline const std::vector<Form>& allForms() {
  static const std::vector<Form> f = {
      {"HeaderOtherCoding", [](const Lines& l) { return lf(headerInOtherCoding(l)); }},
      {"Utf8", [](const Lines& l) { return lf(recoded(l, "UTF-8")); }},
      {"Utf8WithBomCrLf",
       [](const Lines& l) {
         Bytes b = bytesOf("\xEF\xBB\xBF");
         const Bytes t = crlf(recoded(l, "UTF-8"));
         b.insert(b.end(), t.begin(), t.end());
         return b;
       }},
      {"EucJp", [](const Lines& l) { return lf(recoded(l, "EUC-JP")); }},
      // mail and news of the time: no half-width katakana in ISO-2022-JP itself
      {"Iso2022JpMail", [](const Lines& l) { return crlf(recoded(l, "ISO-2022-JP")); }, true},
      {"Iso2022JpWithKatakana", [](const Lines& l) { return lf(recoded(l, "ISO-2022-JP-3")); }},
      {"Iso2022JpQuoted", [](const Lines& l) { return lf(recoded(prefixed(l, "\x81\x84 "), "ISO-2022-JP")); }, true},
      {"Utf8QuotedReply", [](const Lines& l) { return crlf(prefixed(recoded(l, "UTF-8"), "> ")); }},
      {"NamePrefix", [](const Lines& l) { return lf(prefixed(l, "hanako> ")); }},
      {"ShortNamePrefix", [](const Lines& l) { return lf(prefixed(l, "HN> ")); }},
      {"NamePrefixWithoutBlank", [](const Lines& l) { return lf(prefixed(l, "taro>")); }},
      {"NestedNamePrefix", [](const Lines& l) { return lf(prefixed(l, "> hanako> ")); }},
      {"NoBreakSpaces", [](const Lines& l) { return lf(prefixed(recoded(l, "UTF-8"), "\xC2\xA0\xC2\xA0")); }},
      {"IdeographicSpaceUtf8", [](const Lines& l) { return lf(prefixed(recoded(l, "UTF-8"), "\xE3\x80\x80")); }},
      {"IdeographicSpaceCp932", [](const Lines& l) { return crlf(prefixed(l, "\x81\x40\x81\x40")); }},
      {"IdeographicSpaceEucJp", [](const Lines& l) { return lf(prefixed(recoded(l, "EUC-JP"), "\xA1\xA1")); }},
      {"HtmlPre", [](const Lines& l) { return lf(html(l, htmlEscaped, "")); }},
      {"HtmlBr", [](const Lines& l) { return crlf(html(l, htmlEscaped, "<br>")); }},
      {"HtmlUtf8Br", [](const Lines& l) { return lf(html(recoded(l, "UTF-8"), htmlEscaped, "<br />")); }},
      {"HtmlNumeric", [](const Lines& l) { return lf(html(recoded(l, "UTF-8"), htmlNumeric, "<BR/>")); }},
      // a bulletin board's log: a post on one line, its lines broken by <br>
      {"HtmlBoardLog",
       [](const Lines& l) {
         std::string post = "Nanashi<>sage<>1992/05/06(Wed) 07:08:10<> ";
         for (const auto& s : l) post += htmlEscaped(s) + " <br> ";
         return lf({"<>", post + "<>files", "next post<><>"});
       }},
      {"HtmlLinesJoinedByBr",
       [](const Lines& l) {
         std::string page = "<p>";
         for (const auto& s : recoded(l, "UTF-8")) page += htmlEscaped(s) + "<br />";
         return lf({page + "</p>"});
       }},
      {"HtmlQuotedIndented",
       [](const Lines& l) { return lf(html(prefixed(l, "> "), htmlEscaped, "")); }},
      {"HtmlNbspIndented", [](const Lines& l) { return lf(prefixed(html(l, htmlEscaped, "<br>"), "&nbsp;&nbsp;")); }},
      {"QuotedAndBrokenAt40", [](const Lines& l) { return lf(prefixed(brokenAt(l, 40), "> ")); }},
      {"NameQuotedAndBrokenAt30", [](const Lines& l) { return crlf(prefixed(brokenAt(l, 30), "hanako> ")); }},
      {"QuotedWithoutBlankAndBrokenAt50", [](const Lines& l) { return lf(prefixed(brokenAt(l, 50), ">")); }},
      {"Utf8BrokenAt40", [](const Lines& l) { return lf(recoded(brokenAt(l, 40), "UTF-8")); }},
      {"EucJpBrokenAt20", [](const Lines& l) { return lf(recoded(brokenAt(l, 20), "EUC-JP")); }},
      {"Utf8QuotedAndBrokenAt36", [](const Lines& l) { return lf(prefixed(recoded(brokenAt(l, 36), "UTF-8"), "> ")); }},
  };
  return f;
}

}  // namespace ish32::test::forms
