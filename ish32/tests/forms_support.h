// The forms today's tools give an ISH text: converted from CP932 (by iconv
// and by nkf, half-width katakana folded or not), saved as HTML source,
// quoted with names, indented with Unicode spaces, broken at a column, its
// header lines coded the other way, in UTF-16, read as windows-1252, in
// quoted-printable. Each works on the lines of a text as the classic
// converter wrote them (CP932 bytes).
#pragma once

#include <iconv.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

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

inline Lines recoded(Lines l, const char* to, const char* from = "CP932") {
  for (auto& s : l) s = iconvOf(s, from, to);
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

// Bytes through a command of the system (nkf, python3), by a file.
inline std::string throughCommand(const std::string& cmd, const std::string& input) {
  const char* tmp = getenv("TMPDIR");
  std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/ish32-forms-XXXXXX";
  const int fd = mkstemp(name.data());
  EXPECT_GE(fd, 0);
  if (fd < 0) return {};
  EXPECT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(fd);
  FILE* f = popen((cmd + " < '" + name + "'").c_str(), "r");
  std::string out;
  char buf[65536];
  for (size_t n; f && (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  const int status = f ? pclose(f) : -1;
  unlink(name.c_str());
  EXPECT_EQ(status, 0) << cmd;
  return out;
}

inline std::string joined(const Lines& l) {
  std::string s;
  for (const auto& x : l) s += x + "\n";
  return s;
}
inline Lines split(const std::string& s) {
  Lines out;
  size_t at = 0;
  for (size_t e; (e = s.find('\n', at)) != std::string::npos; at = e + 1) out.push_back(s.substr(at, e - at));
  if (at < s.size()) out.push_back(s.substr(at));
  return out;
}

// nkf on CP932 lines: "-w" UTF-8, "-j" ISO-2022-JP, "-e" EUC-JP, "-s -X"
// Shift-JIS; half-width katakana folded unless "-x".
inline Lines nkf(const Lines& l, const std::string& options) { return split(throughCommand("nkf -S " + options, joined(l))); }

// Python's own library on the lines' bytes: `expr` of b (the bytes).
inline std::string python(const std::string& expr, const std::string& input) {
  return throughCommand("python3 -c 'import sys, re, unicodedata, quopri, base64; b = sys.stdin.buffer.read(); "
                        "sys.stdout.buffer.write(" + expr + ")'",
                        input);
}

// NFKC of UTF-8 lines: half-width katakana composed into full-width ones,
// a lone voiced mark made a combining one.
inline Lines nfkc(const Lines& utf8) {
  return split(python("unicodedata.normalize(\"NFKC\", b.decode()).encode()", joined(utf8)));
}

// Every other line folded: a text pasted together from two sources.
inline Lines everyOther(Lines plain, const Lines& folded) {
  for (size_t i = 0; i < plain.size() && i < folded.size(); i += 2) plain[i] = folded[i];
  return plain;
}

// Whole text in UTF-16 (a Windows editor's "Unicode", PowerShell 5's
// redirection), with or without a byte-order mark.
inline Bytes utf16(const Lines& cp932, bool bigEndian, bool bom, const std::string& end = "\r\n") {
  std::string t;
  for (const auto& x : cp932) t += x + end;
  const std::string u = iconvOf(t, "CP932", bigEndian ? "UTF-16BE" : "UTF-16LE");
  Bytes b;
  if (bom) b = bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
  b.insert(b.end(), u.begin(), u.end());
  return b;
}

// Each byte read as windows-1252 (as browsers map it: 81 8D 8F 90 9D stay
// U+0081 ...) or as ISO-8859-1, and saved as UTF-8.
inline Lines mojibake(Lines l, bool windows1252) {
  static const uint16_t k1252[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                     0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  for (auto& s : l) {
    std::string o;
    for (unsigned char c : s) {
      const uint32_t cp = windows1252 && c >= 0x80 && c < 0xA0 ? k1252[c - 0x80] : c;
      if (cp < 0x80) o += static_cast<char>(cp);
      else if (cp < 0x800) o += {static_cast<char>(0xC0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3F))};
      else o += {static_cast<char>(0xE0 | cp >> 12), static_cast<char>(0x80 | (cp >> 6 & 0x3F)),
                 static_cast<char>(0x80 | (cp & 0x3F))};
    }
    s = o;
  }
  return l;
}

// Quoted-printable as Python's quopri writes a mail body: =XX, soft line
// breaks at 76 characters.
inline Lines quotedPrintable(const Lines& l) { return split(python("quopri.encodestring(b)", joined(l))); }

// A Python program of the system's on `input` (as the bytes b), its output.
inline std::string runPython(const std::string& code, const std::string& input) {
  const char* tmp = getenv("TMPDIR");
  std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/ish32-forms-XXXXXX.py";
  const int fd = mkstemps(name.data(), 3);
  EXPECT_GE(fd, 0);
  if (fd < 0) return {};
  const std::string script = "import sys\nb = sys.stdin.buffer.read()\n" + code;
  EXPECT_EQ(write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
  close(fd);
  const std::string out = throughCommand("python3 '" + name + "'", input);
  unlink(name.c_str());
  return out;
}

// Mails made by Python's email package, the ISH text's bytes in b: the
// subject and date every one of them carries, as the listing gives them.
inline const std::string kMailSubject = "ファイルを送ります";
inline const std::string kMailDate = "2024-05-06T07:30:00+09:00";
inline std::string mailOf(const std::string& body, const std::string& text) {
  return runPython(R"(from email.message import EmailMessage
from email import policy
import email.mime.message
def mail(subject="ファイルを送ります"):
    m = EmailMessage()
    m["From"] = "hanako@example.jp"
    m["To"] = "taro@example.jp"
    m["Subject"] = subject
    m["Date"] = "Mon, 06 May 2024 07:30:00 +0900"
    return m
)" + body,
                   text);
}

struct MailForm {
  std::string name;
  std::function<Bytes(const Lines&)> make;
  bool withoutKanaOnly = false;
};

inline Bytes bytesOfString(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline const std::vector<MailForm>& mailForms() {
  static const std::vector<MailForm> f = {
      {"AttachedInBase64",
       [](const Lines& l) {
         return bytesOfString(mailOf(R"(m = mail()
m.set_content("添付します。\n")
m.add_attachment(b, maintype="application", subtype="octet-stream", filename="f.ish")
sys.stdout.buffer.write(m.as_bytes(policy=policy.SMTP))
)", joined(l)));
       }},
      {"BodyInBase64ShiftJis",
       [](const Lines& l) {
         return bytesOfString(mailOf(R"(m = mail()
m.set_content(b, maintype="text", subtype="plain", cte="base64", params={"charset": "Shift_JIS"})
sys.stdout.buffer.write(m.as_bytes())
)", joined(l)));
       }},
      {"BodyInBase64Utf8Folded",
       [](const Lines& l) {
         return bytesOfString(mailOf(R"(m = mail()
m.set_content(b.decode(), cte="base64")
sys.stdout.buffer.write(m.as_bytes())
)", joined(nkf(l, "-w"))));
       }},
      {"BodyInQuotedPrintableUtf8Folded",
       [](const Lines& l) {
         return bytesOfString(mailOf(R"(m = mail()
m.set_content(b.decode(), cte="quoted-printable")
sys.stdout.buffer.write(m.as_bytes(policy=policy.SMTP))
)", joined(nkf(l, "-w"))));
       }},
      {"BodyInIso2022Jp7bit",
       [](const Lines& l) {
         return bytesOfString(mailOf(R"(m = mail()
m.set_content(b, maintype="text", subtype="plain", cte="7bit", params={"charset": "ISO-2022-JP"})
sys.stdout.buffer.write(m.as_bytes())
)", joined(nkf(l, "-j"))));
       }},
      {"AttachedTextInBase64EucJp",
       [](const Lines& l) {
         return bytesOfString(mailOf(R"(m = mail()
m.set_content("添付します。\n")
m.add_attachment(b, maintype="text", subtype="plain", cte="base64", params={"charset": "EUC-JP"}, filename="f.txt")
sys.stdout.buffer.write(m.as_bytes())
)", joined(nkf(l, "-e"))));
       }},
      {"AttachedInUuencode",
       [](const Lines& l) {
         return bytesOfString(mailOf(R"(import binascii
m = mail()
m.set_content("添付します。\n")
uu = "begin 644 f.ish\n" + "".join(binascii.b2a_uu(b[i:i + 45]).decode() for i in range(0, len(b), 45)) + "`\nend\n"
m.add_attachment(uu.encode(), maintype="application", subtype="octet-stream", cte="7bit", filename="f.ish")
m.get_payload()[1].replace_header("Content-Transfer-Encoding", "x-uuencode")
sys.stdout.buffer.write(m.as_bytes())
)", joined(l)));
       }},
      {"ForwardedAsAttachment",
       [](const Lines& l) {
         return bytesOfString(mailOf(R"(inner = mail("元のメール")
inner.set_content("添付します。\n")
inner.add_attachment(b, maintype="application", subtype="octet-stream", filename="f.ish")
m = mail()
m.set_content("転送します。\n")
m.add_attachment(inner)
sys.stdout.buffer.write(m.as_bytes())
)", joined(l)));
       }},
      {"MailboxOfTwoMails",
       [](const Lines& l) {
         return bytesOfString(mailOf(R"(first = mail("ごあいさつ")
first.set_content("こんにちは。\n")
m = mail()
m.set_content("添付します。\n")
m.add_attachment(b, maintype="application", subtype="octet-stream", filename="f.ish")
out = b""
for x in (first, m):
    out += b"From hanako@example.jp Mon May  6 07:30:00 2024\n" + x.as_bytes() + b"\n"
sys.stdout.buffer.write(out)
)", joined(l)));
       }},
  };
  return f;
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
      // nkf's defaults fold half-width katakana; so do the mailers' ISO-2022-JP and NFKC
      {"NkfUtf8", [](const Lines& l) { return lf(nkf(l, "-w")); }},
      {"NkfUtf8KanaKept", [](const Lines& l) { return lf(nkf(l, "-w -x")); }},
      {"NkfIso2022Jp", [](const Lines& l) { return crlf(nkf(l, "-j")); }},
      {"NkfEucJp", [](const Lines& l) { return lf(nkf(l, "-e")); }},
      {"NkfShiftJisFolded", [](const Lines& l) { return crlf(nkf(l, "-s -X")); }},
      {"NkfUtf8WithBom", [](const Lines& l) { return crlf(nkf(l, "-w8")); }},
      {"Nfkc", [](const Lines& l) { return lf(nfkc(recoded(l, "UTF-8"))); }},
      {"Utf8SomeLinesFolded", [](const Lines& l) { return lf(everyOther(recoded(l, "UTF-8"), nkf(l, "-w"))); }},
      {"NkfUtf8BrokenAt40", [](const Lines& l) { return lf(nkf(l, "-w -F40-0")); }},
      {"NkfIso2022JpBrokenAt60", [](const Lines& l) { return lf(nkf(l, "-j -F60-0")); }},
      {"Utf16LeWithBom", [](const Lines& l) { return utf16(l, false, true); }},
      {"Utf16BeWithBom", [](const Lines& l) { return utf16(l, true, true, "\n"); }},
      {"Utf16LeNoBom", [](const Lines& l) { return utf16(l, false, false); }},
      {"Utf16BeNoBom", [](const Lines& l) { return utf16(l, true, false, "\n"); }},
      {"Utf16LeFolded", [](const Lines& l) { return utf16(recoded(nkf(l, "-w"), "CP932", "UTF-8"), false, true); }},
      {"MojibakeWindows1252", [](const Lines& l) { return lf(mojibake(l, true)); }},
      {"MojibakeLatin1", [](const Lines& l) { return crlf(mojibake(l, false)); }},
      {"QuotedPrintableShiftJis", [](const Lines& l) { return lf(quotedPrintable(l)); }},
      {"QuotedPrintableUtf8", [](const Lines& l) { return crlf(quotedPrintable(recoded(l, "UTF-8"))); }},
      {"QuotedPrintableUtf8Folded", [](const Lines& l) { return lf(quotedPrintable(nkf(l, "-w"))); }},
      {"QuotedPrintableIso2022Jp", [](const Lines& l) { return lf(quotedPrintable(nkf(l, "-j"))); }},
      {"QuotedPrintableLowerCase",
       [](const Lines& l) {
         return lf(split(python("re.sub(rb\"=([0-9A-F]{2})\", lambda m: m.group(0).lower(), quopri.encodestring(b))",
                                joined(l))));
       }},
      // folded by a tool that counts bytes (fold -b): characters cut in two
      {"NkfUtf8CutAt40Bytes", [](const Lines& l) { return lf(split(throughCommand("fold -b -w 40", joined(nkf(l, "-w"))))); }},
  };
  return f;
}

}  // namespace ish32::test::forms
