/*
 * Converts file names between the local charset, CP932 and the 11-byte header field of 8 base and
 * 3 extension bytes. For writing, makeHeaderName() converts the name and packs it, with
 * replacements where no exact conversion exists. For reading, longNameFromTitle() accepts a title
 * as the long name only if it packs to the header's field, and localName() falls back to the short
 * name. Conversions go through iconv unless the text is ASCII and both charsets keep ASCII bytes
 * unchanged.
 */
#include "names.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace ish32 {
namespace {

constexpr const char* kSjis = "CP932";

// Bytes from 80 up pass, so double-byte characters and half-width katakana count as plain.
bool isPlainByte(unsigned char c) { return c > 0x20 && c != 0x7F; }

// Cuts a Shift-JIS string to at most `max` bytes without splitting a
// double-byte character; single-byte dots, blanks and control bytes become '_'.
std::string cutPart(std::string_view s, size_t max) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t w = (isSjisLead(c) && i + 1 < s.size()) ? 2 : 1;
    // A double-byte character that would cross the limit is dropped whole: with 7 of 8 bytes used,
    // the result stays at 7.
    if (out.size() + w > max) break;
    if (w == 1) out.push_back((c == '.' || !isPlainByte(c)) ? '_' : static_cast<char>(c));
    else out.append(s.substr(i, 2));
    i += w;
  }
  return out;
}

// True for "README.TXT" or "README"; false for "A.", ".TXT" or "A.B.C". Searching by byte is
// sound, as a Shift-JIS second byte is never 2E.
bool fits83(std::string_view s) {
  for (unsigned char c : s)
    if (!isPlainByte(c)) return false;
  const size_t dot = s.find('.');
  if (dot == std::string_view::npos) return !s.empty() && s.size() <= 8;
  if (s.find('.', dot + 1) != std::string_view::npos) return false;
  return dot >= 1 && dot <= 8 && s.size() - dot - 1 >= 1 && s.size() - dot - 1 <= 3;
}

// iconv_open takes the target first; this wrapper keeps the from, to order used here.
iconv_t openIconv(const char* from, const char* to) { return iconv_open(to, from); }

// A charset that keeps the bytes 00-7F as they are, alone or in a run of
// them (no shift state, no escape).
bool keepsAscii(const char* charset) {
  char n[16];
  size_t len = 0;
  for (const char* p = charset; *p; ++p) {
    char c = *p;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) continue;  // "utf-8" is "UTF8"
    // A name too long for the buffer matches none of those below, and false merely sends the text
    // through iconv.
    if (len == sizeof n) return false;
    n[len++] = c;
  }
  const std::string_view name(n, len);
  for (std::string_view k : {"UTF8", "CP932", "SHIFTJIS", "SJIS", "EUCJP", "ASCII", "USASCII", "ANSIX341968"})
    if (name == k) return true;
  return name.substr(0, 7) == "ISO8859";
}

// Most names are plain ASCII: those need no converter (loading one is most
// of a short job's time in this step).
bool asciiPassesAsIs(std::string_view text, const char* from, const char* to) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return keepsAscii(from) && keepsAscii(to);
}

}  // namespace

// Fills 11 bytes from left to right, a dot padding the base to 8: "AB.C" gives "AB", six blanks,
// "C", two blanks. A base over 8 runs on into the extension: "ABCDEFGHI.TXT" gives "ABCDEFGHITX".
PackedName packNameClassic(std::string_view name) {
  PackedName out;
  size_t i = 0, p = 0;
  while (i < 11) {
    if (p >= name.size()) {
      out[i++] = ' ';
      continue;
    }
    if (name[p] == '.') {
      while (i < 8) out[i++] = ' ';
      ++p;
      // The name ended with this dot; going round again pads the rest instead of reading past the
      // end.
      if (p >= name.size()) continue;
    }
    out[i++] = static_cast<uint8_t>(name[p++]);
  }
  return out;
}

// A name that is not 8.3 is split at its last dot and each side cut: "archive.tar.gz" gives base
// "archive_" and extension "gz".
PackedName packName83(std::string_view s) {
  if (fits83(s)) return packNameClassic(s);
  size_t dot = s.rfind('.');
  // So ".profile" has no extension and packs as "_profile".
  if (dot == 0) dot = std::string_view::npos;  // a leading dot belongs to the base
  std::string base = cutPart(s.substr(0, dot), 8);
  std::string ext = dot == std::string_view::npos ? std::string() : cutPart(s.substr(dot + 1), 3);
  // Happens for an empty name, which packs as "_" and ten blanks.
  if (base.empty()) base.push_back('_');
  PackedName out;
  out.fill(' ');
  std::memcpy(out.data(), base.data(), base.size());
  std::memcpy(out.data() + 8, ext.data(), ext.size());
  return out;
}

// The first byte is taken even if it is a blank, so the result is never empty.
std::string unpackName83(const PackedName& p) {
  std::string name(1, static_cast<char>(p[0]));
  for (int i = 1; i < 8 && p[i] != ' '; ++i) name.push_back(static_cast<char>(p[i]));
  if (p[8] != ' ') {
    name.push_back('.');
    for (int i = 8; i < 11 && p[i] != ' '; ++i) name.push_back(static_cast<char>(p[i]));
  }
  return name;
}

std::optional<std::string> convertExact(std::string_view text, const char* from, const char* to) {
  if (text.empty()) return std::string();
  if (asciiPassesAsIs(text, from, to)) return std::string(text);
  iconv_t cd = openIconv(from, to);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // One iconv call has to do the whole text, so the room is generous; running out of it counts as
  // failure.
  std::string out(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* o = out.data();
  size_t outLeft = out.size();
  const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
  // The second call writes any closing shift sequence, which a stateful target such as ISO-2022-JP
  // needs to end in ASCII.
  const bool ok = r != static_cast<size_t>(-1) && inLeft == 0 &&
                  iconv(cd, nullptr, nullptr, &o, &outLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

std::string convertLossy(std::string_view text, const char* from, const char* to) {
  if (asciiPassesAsIs(text, from, to)) return std::string(text);
  std::string out;
  iconv_t cd = openIconv(from, to);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // Without a converter the replacement goes by bytes, so a two-byte character becomes two
    // underscores.
    for (unsigned char c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '_');
    return out;
  }
  const bool fromUtf8 = strcasecmp(from, "UTF-8") == 0 || strcasecmp(from, "UTF8") == 0;
  const bool fromSjis = strcasecmp(from, kSjis) == 0;
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char buf[256];
  while (inLeft) {
    char* o = buf;
    size_t outLeft = sizeof buf;
    const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    out.append(buf, static_cast<size_t>(o - buf));
    if (r != static_cast<size_t>(-1)) break;
    // Only buf was full; its content is already appended and in has moved on, so conversion
    // resumes there.
    if (errno == E2BIG) continue;
    // EILSEQ / EINVAL: replace one character
    size_t skip = 1;
    const auto c = static_cast<unsigned char>(*in);
    // Skips the whole character, so that E3 81 82 in UTF-8 gives one underscore and not three.
    // Charsets other than UTF-8 and CP932 go on by a single byte.
    if (fromUtf8 && c >= 0xC0) {
      while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) ++skip;
    } else if (fromSjis && isSjisLead(c) && inLeft >= 2) {
      skip = 2;
    }
    out.push_back('_');
    in += skip;
    inLeft -= skip;
    // Returns the converter to its initial state before it resumes after the skipped bytes.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char* o = buf;
  size_t outLeft = sizeof buf;
  iconv(cd, nullptr, nullptr, &o, &outLeft);
  out.append(buf, static_cast<size_t>(o - buf));
  iconv_close(cd);
  return out;
}

std::optional<std::string> sjisToLocal(std::string_view sjis, const char* charset) {
  return convertExact(sjis, kSjis, charset);
}

std::optional<std::string> localToSjis(std::string_view local, const char* charset) {
  return convertExact(local, charset, kSjis);
}

// The packed name is in CP932 in both cases, with underscores for what does not convert. The title
// is in CP932 only if the whole name converts; otherwise it stays in the local charset, which
// longNameFromTitle() allows for.
HeaderName makeHeaderName(std::string_view localName, const char* charset) {
  HeaderName h;
  if (auto s = localToSjis(localName, charset)) {
    h.packed = packName83(*s);
    h.titleName = *s;
  } else {
    h.packed = packName83(convertLossy(localName, charset, kSjis));
    h.titleName = std::string(localName);
  }
  return h;
}

// Tries the title as CP932, then as local text, then as converted by other tools; the first
// reading that packs to the header's name wins. An empty result makes localName() use the short
// name.
std::string longNameFromTitle(std::string_view title, const PackedName& packed, const char* charset) {
  if (title.empty()) return {};
  std::string name;
  if (packName83(title) == packed) {
    if (auto s = sjisToLocal(title, charset)) name = *s;
  }
  if (name.empty()) {
    // Converting from charset to itself checks that the title is valid text in it.
    if (auto ok = convertExact(title, charset, charset);
        ok && (makeHeaderName(title, charset).packed == packed || packNameClassic(title) == packed))
      name = std::string(title);
  }
  // a text converted from CP932 by later tools carries its title converted too
  for (const char* from : {"UTF-8", "EUC-JP", "ISO-2022-JP-3"}) {
    if (!name.empty()) break;
    // A title that the conversion leaves unchanged was already tried as CP932 above.
    if (auto sj = convertExact(title, from, kSjis); sj && *sj != title && packName83(*sj) == packed)
      if (auto s = sjisToLocal(*sj, charset)) name = *s;
  }
  if (name.empty() || name == "." || name == "..") return {};
  // A title comes from the input, so one with control bytes or path separators is refused as a
  // file name.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return {};
  return name;
}

// A long name keeps its case; a short one has its ASCII capitals lowered, "README.TXT" becoming
// "readme.txt".
std::string FileInfo::localName() const {
  if (!longName.empty()) return longName;
  std::string s = name;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (isSjisLead(c) && i + 1 < s.size()) {
      // Second bytes can fall in the range A to Z: lowering 83 41 to 83 61 would make another
      // character.
      ++i;  // never touch the second byte of a double-byte character
    } else if (c >= 'A' && c <= 'Z') {
      s[i] = static_cast<char>(c + 32);
    }
  }
  return convertLossy(s, kSjis, charset.c_str());
}

}  // namespace ish32
