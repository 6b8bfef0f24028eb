/*
 * Finds the charset name of the user's locale, and converts, splits or cuts text in a named
 * charset. Names are reduced to upper-case letters and digits before they are compared, so
 * "Shift_JIS" and "shift-jis" are the same. familyOf turns a name into one of four byte layouts,
 * and charLength steps through text by that layout for both splitChars and cutToBytes. Conversion
 * goes through iconv and does not use the layouts.
 */
#include "ansi.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace ish32 {

namespace {

std::string upperAlnum(std::string_view s) {
  std::string out;
  for (char c : s)
    if (std::isalnum(static_cast<unsigned char>(c))) out += char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

enum class Family { Single, Utf8, Sjis, Euc };

Family familyOf(const std::string& charset) {
  std::string n = upperAlnum(charset);
  if (n == "UTF8") return Family::Utf8;
  if (n == "SJIS" || n == "SHIFTJIS" || n == "CP932" || n == "WINDOWS31J" || n == "MSKANJI") return Family::Sjis;
  if (n.starts_with("EUC")) return Family::Euc;
  return Family::Single;
}

// Needs i < s.size(). The result is at least 1 and at most what is left, so the callers' loops end
// and stay inside the text. A lead byte with missing or wrong trail bytes counts alone: E3 81 at
// the end of UTF-8 text gives 1, then 1 again.
size_t charLength(std::string_view s, size_t i, Family f) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  size_t left = s.size() - i;
  unsigned char c = b(i);
  switch (f) {
    case Family::Single: return 1;
    case Family::Utf8: {
      size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
      if (n > left) return 1;
      for (size_t k = 1; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 1;
      return n;
    }
    case Family::Sjis:
      if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && left >= 2) {
        unsigned char t = b(i + 1);
        if (t >= 0x40 && t <= 0xFC && t != 0x7F) return 2;
      }
      return 1;
    case Family::Euc: {
      // every byte after the first lies in A1-FE: a "/" is never half of a character
      auto trail = [&](size_t k) { return b(k) >= 0xA1 && b(k) <= 0xFE; };
      if (c == 0x8F && left >= 3 && trail(i + 1) && trail(i + 2)) return 3;
      if ((c == 0x8E || (c >= 0xA1 && c <= 0xFE)) && left >= 2 && trail(i + 1)) return 2;
      return 1;
    }
  }
  return 1;
}

}  // namespace

std::string localeCharset() {
  if (const char* forced = std::getenv("ISH32_CHARSET"); forced && *forced) return forced;
  std::string name;
  if (locale_t loc = newlocale(LC_CTYPE_MASK, "", locale_t(0))) {
    // Copied into a string before freelocale, because the returned pointer may not outlive the
    // locale.
    name = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
  }
  std::string n = upperAlnum(name);
  // "ANSI_X3.4-1968" arrives here as ANSIX341968. A failed newlocale leaves the name empty and
  // ends here too.
  if (name.empty() || n == "ANSIX341968" || n == "ASCII" || n == "USASCII") return "UTF-8";
  return name;
}

std::string convertText(std::string_view text, const char* from, const char* to, char replacement) {
  if (upperAlnum(from) == upperAlnum(to)) return std::string(text);
  iconv_t cd = iconv_open(to, from);
  if (cd == iconv_t(-1)) return std::string(text);
  std::string out;
  out.reserve(text.size() * 2 + 8);
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char buf[1024];
  while (inLeft > 0) {
    char* o = buf;
    size_t oLeft = sizeof buf;
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf, size_t(o - buf));
    if (r == size_t(-1)) {
      // Only buf was full: in and inLeft have already moved on, so the next round continues with
      // an empty buffer.
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (a cut-off sequence): replace one byte and go on.
      out += replacement;
      ++in;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  char* o = buf;
  size_t oLeft = sizeof buf;
  // A call without input writes the closing shift sequence that stateful charsets need.
  iconv(cd, nullptr, nullptr, &o, &oLeft);
  out.append(buf, size_t(o - buf));
  iconv_close(cd);
  return out;
}

std::string fromUtf8(std::string_view utf8, const std::string& charset) {
  return convertText(utf8, "UTF-8", charset.c_str(), '?');
}

std::vector<std::string_view> splitChars(std::string_view text, const std::string& charset) {
  Family f = familyOf(charset);
  std::vector<std::string_view> out;
  for (size_t i = 0; i < text.size();) {
    size_t n = charLength(text, i, f);
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

std::string_view cutToBytes(std::string_view text, size_t bytes, const std::string& charset) {
  if (text.size() <= bytes) return text;
  Family f = familyOf(charset);
  size_t i = 0;
  while (i < text.size()) {
    size_t n = charLength(text, i, f);
    // With 4 bytes allowed and two 3-byte characters, i stops at 3.
    if (i + n > bytes) break;
    i += n;
  }
  return text.substr(0, i);
}

}  // namespace ish32
