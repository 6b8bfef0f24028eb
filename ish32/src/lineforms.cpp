#include "lineforms.h"

#include <iconv.h>

#include <array>
#include <cstring>
#include <vector>

namespace ish32 {
namespace {

constexpr uint32_t kKanjiFirst = 0x4E00, kKanjiEnd = 0xA000;

// The double-byte characters of the Shift-JIS alphabets (lead bytes 89-97,
// 99-9F, E0-E9: JIS level 1 and 2 kanji, every one of which has exactly one
// Unicode and one EUC-JP form), looked up by those forms. Built once, the
// first time a converted line needs them.
struct Tables {
  std::vector<uint16_t> kanji = std::vector<uint16_t>(kKanjiEnd - kKanjiFirst, 0);  // by code point
  std::vector<uint16_t> euc = std::vector<uint16_t>(94 * 94, 0);  // by (row - A1) * 94 + (cell - A1)

  Tables() {
    std::vector<uint16_t> codes;
    for (unsigned lead = 0x89; lead <= 0xE9; ++lead) {
      if (lead == 0x98 || (lead > 0x9F && lead < 0xE0)) continue;
      for (unsigned trail = 0x40; trail <= 0xFC; ++trail)
        if (trail != 0x7F) codes.push_back(static_cast<uint16_t>(lead << 8 | trail));
    }
    std::vector<uint8_t> sj;
    for (uint16_t code : codes) sj.insert(sj.end(), {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)});
    // Every one of them is one character of a fixed width in both forms, so
    // one pass over all of them converts each in its place.
    std::vector<uint8_t> out;
    if (convertAll("UTF-32LE", sj, 4, out))
      for (size_t i = 0; i < codes.size(); ++i) {
        const uint8_t* o = &out[4 * i];
        const uint32_t cp = o[0] | o[1] << 8 | o[2] << 16 | static_cast<uint32_t>(o[3]) << 24;
        if (cp >= kKanjiFirst && cp < kKanjiEnd) kanji[cp - kKanjiFirst] = codes[i];
      }
    // The JIS X 0208 rows behind these leads: EUC-JP is their row and cell
    // plus A0, Shift-JIS a fixed fold of the same two numbers.
    for (uint16_t code : codes) {
      const unsigned s1 = code >> 8, s2 = code & 0xFF;
      unsigned row = (s1 <= 0x9F ? s1 - 0x71 : s1 - 0xB1) * 2 + 1;
      const unsigned t = s2 > 0x7F ? s2 - 1 : s2;
      unsigned cell;
      if (t >= 0x9E) {
        ++row;
        cell = t - 0x7D;
      } else {
        cell = t - 0x1F;
      }
      euc[(row - 0x21) * 94 + (cell - 0x21)] = code;
    }
  }

  // Two-byte characters into exactly `width` bytes each; false (nothing
  // known) if the charset is missing or any of them does not convert.
  static bool convertAll(const char* to, const std::vector<uint8_t>& sj, size_t width, std::vector<uint8_t>& out) {
    iconv_t cd = iconv_open(to, "CP932");
    if (cd == iconv_t(-1)) return false;
    out.assign(sj.size() / 2 * width + 8, 0);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(sj.data()));
    size_t inLeft = sj.size();
    char* o = reinterpret_cast<char*>(out.data());
    size_t oLeft = out.size();
    const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    iconv_close(cd);
    return r != size_t(-1) && inLeft == 0 && out.size() - oLeft == sj.size() / 2 * width;
  }
};

const Tables& T() {
  static const Tables t;
  return t;
}

// Strict UTF-8: no overlong forms, no surrogates.
bool nextUtf8(const uint8_t* p, size_t len, size_t& i, uint32_t& cp) {
  const uint8_t c = p[i];
  size_t n;
  uint32_t min;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 1, min = 0x80, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 2, min = 0x800, cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 3, min = 0x10000, cp = c & 0x07;
  } else {
    return false;
  }
  if (i + n >= len) return false;
  for (size_t k = 1; k <= n; ++k) {
    const uint8_t b = p[i + k];
    if ((b & 0xC0) != 0x80) return false;
    cp = cp << 6 | (b & 0x3F);
  }
  if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
  i += n + 1;
  return true;
}

// Full-width katakana U+30A1 ... U+30FA by their half-width byte; a second
// byte DE or DF where the full-width one is voiced; 0 where none is half-width.
constexpr uint16_t kFolded[] = {
    0xA7,   0xB1,   0xA8,   0xB2,   0xA9,   0xB3,   0xAA,   0xB4,   0xAB,   0xB5,    // ァ ... オ
    0xB6,   0xB6DE, 0xB7,   0xB7DE, 0xB8,   0xB8DE, 0xB9,   0xB9DE, 0xBA,   0xBADE,  // カ ... ゴ
    0xBB,   0xBBDE, 0xBC,   0xBCDE, 0xBD,   0xBDDE, 0xBE,   0xBEDE, 0xBF,   0xBFDE,  // サ ... ゾ
    0xC0,   0xC0DE, 0xC1,   0xC1DE, 0xAF,   0xC2,   0xC2DE, 0xC3,   0xC3DE, 0xC4,    // タ ... ト
    0xC4DE, 0xC5,   0xC6,   0xC7,   0xC8,   0xC9,                                    // ド ナ ... ノ
    0xCA,   0xCADE, 0xCADF, 0xCB,   0xCBDE, 0xCBDF, 0xCC,   0xCCDE, 0xCCDF,          // ハ ... プ
    0xCD,   0xCDDE, 0xCDDF, 0xCE,   0xCEDE, 0xCEDF,                                  // ヘ ... ポ
    0xCF,   0xD0,   0xD1,   0xD2,   0xD3,   0xAC,   0xD4,   0xAD,   0xD5,   0xAE,    // マ ... ョ
    0xD6,   0xD7,   0xD8,   0xD9,   0xDA,   0xDB,   0,      0xDC,   0,      0,       // ヨ ... ヱ
    0xA6,   0xDD,   0xB3DE, 0,      0,      0xDCDE, 0,      0,      0xA6DE,          // ヲ ン ヴ ヵ ヶ ヷ ヸ ヹ ヺ
};
static_assert(sizeof kFolded / sizeof kFolded[0] == 0x30FA - 0x30A1 + 1);

// A folded kana in JIS X 0208 (row and cell from 1): its code point, or 0.
uint32_t foldedJisKana(unsigned row, unsigned cell) {
  if (row == 5 && cell >= 1 && cell <= 86) return 0x30A0 + cell;
  if (row != 1) return 0;
  switch (cell) {
    case 2: return 0x3001;   // 、
    case 3: return 0x3002;   // 。
    case 6: return 0x30FB;   // ・
    case 11: return 0x309B;  // ゛
    case 12: return 0x309C;  // ゜
    case 28: return 0x30FC;  // ー
    case 54: return 0x300C;  // 「
    case 55: return 0x300D;  // 」
  }
  return 0;
}

// Writes the unfolded bytes of a JIS X 0208 kana; false if it is none.
bool unfoldJis(unsigned row, unsigned cell, uint8_t* out, size_t& o) {
  const uint32_t cp = foldedJisKana(row, cell);
  if (cp == 0) return false;
  const unsigned n = unfoldKana(cp, out + o);
  o += n;
  return n != 0;
}

bool recodeUtf8(const uint8_t* p, size_t len, uint8_t* out, size_t& outLen) {
  bool beyondAscii = false;
  size_t o = 0;
  for (size_t i = 0; i < len;) {
    if (p[i] < 0x80) {
      out[o++] = p[i++];
      continue;
    }
    uint32_t cp;
    if (!nextUtf8(p, len, i, cp)) return false;
    beyondAscii = true;
    if (cp == 0xFEFF) continue;  // a byte-order mark
    const unsigned n = cp932Of(cp, out + o);
    if (n == 0) return false;
    o += n;
  }
  outLen = o;
  return beyondAscii;
}

bool recodeEuc(const uint8_t* p, size_t len, uint8_t* out, size_t& outLen) {
  bool beyondAscii = false;
  size_t o = 0;
  for (size_t i = 0; i < len;) {
    const uint8_t c = p[i];
    if (c < 0x80) {
      out[o++] = c;
      ++i;
      continue;
    }
    if (i + 1 >= len) return false;
    const uint8_t c2 = p[i + 1];
    if (c == 0x8E) {  // half-width katakana
      if (c2 < 0xA1 || c2 > 0xDF) return false;
      out[o++] = c2;
    } else if (c >= 0xA1 && c <= 0xFE && c2 >= 0xA1 && c2 <= 0xFE) {
      if (unfoldJis(c - 0xA0, c2 - 0xA0, out, o)) {
        beyondAscii = true;
        i += 2;
        continue;
      }
      uint16_t s = T().euc[(c - 0xA1) * 94 + (c2 - 0xA1)];
      if (c == 0xA1 && c2 == 0xA1) s = 0x8140;  // ideographic space
      if (c == 0xA1 && c2 == 0xE4) s = 0x8184;  // full-width quote mark
      if (s == 0) return false;
      out[o++] = static_cast<uint8_t>(s >> 8);
      out[o++] = static_cast<uint8_t>(s);
    } else {
      return false;
    }
    beyondAscii = true;
    i += 2;
  }
  outLen = o;
  return beyondAscii;
}

// ISO-2022-JP, the code of Japanese mail and news: escape sequences switch
// between ASCII, JIS X 0208 (two bytes of 21-7E, the same table as EUC-JP
// without the high bits) and JIS X 0201 katakana. Each line starts in ASCII.
bool recodeIso2022(const uint8_t* p, size_t len, uint8_t* out, size_t& outLen) {
  enum { Ascii, Kanji, Kana } set = Ascii;
  bool escaped = false;
  size_t o = 0;
  for (size_t i = 0; i < len;) {
    const uint8_t c = p[i];
    if (c == 0x1B) {
      const std::string_view s(reinterpret_cast<const char*>(p + i + 1), std::min<size_t>(len - i - 1, 3));
      size_t n;
      if (s.starts_with("(B") || s.starts_with("(J")) set = Ascii, n = 3;
      else if (s.starts_with("$B") || s.starts_with("$@")) set = Kanji, n = 3;
      else if (s.starts_with("$(Q") || s.starts_with("$(O")) set = Kanji, n = 4;  // JIS X 0213, a superset
      else if (s.starts_with("(I")) set = Kana, n = 3;
      else return false;
      escaped = true;
      i += n;
      continue;
    }
    if (c >= 0x80) return false;
    if (set == Ascii || c < 0x21 || c > 0x7E) {
      out[o++] = c;
      ++i;
    } else if (set == Kana) {
      if (c > 0x5F) return false;
      out[o++] = static_cast<uint8_t>(c + 0x80);
      ++i;
    } else {
      if (i + 1 >= len || p[i + 1] < 0x21 || p[i + 1] > 0x7E) return false;
      if (unfoldJis(c - 0x20, p[i + 1] - 0x20u, out, o)) {
        i += 2;
        continue;
      }
      uint16_t s = T().euc[(c - 0x21) * 94 + (p[i + 1] - 0x21)];
      if (c == 0x21 && p[i + 1] == 0x21) s = 0x8140;  // ideographic space
      if (c == 0x21 && p[i + 1] == 0x64) s = 0x8184;  // full-width quote mark
      if (s == 0) return false;
      out[o++] = static_cast<uint8_t>(s >> 8);
      out[o++] = static_cast<uint8_t>(s);
      i += 2;
    }
  }
  outLen = o;
  return escaped;
}

// CP932 whose half-width katakana were folded: the katakana of lead 83 and
// the marks of lead 81 back to their half-width bytes, every other byte
// (other double-byte characters whole) as it stands.
bool recodeSjis(const uint8_t* p, size_t len, uint8_t* out, size_t& outLen) {
  bool unfolded = false;
  size_t o = 0;
  for (size_t i = 0; i < len;) {
    const uint8_t c = p[i];
    if (c < 0x81 || (c >= 0xA0 && c <= 0xDF) || c > 0xFC || i + 1 >= len) {
      out[o++] = p[i++];
      continue;
    }
    const uint8_t t = p[i + 1];
    uint32_t cp = 0;
    if (c == 0x83 && t >= 0x40 && t <= 0x96 && t != 0x7F) {
      cp = 0x30A1 + t - (t < 0x80 ? 0x40 : 0x41);
    } else if (c == 0x81) {
      // the marks of JIS row 1 (cells 1-63 on 40-7E, then 80-9E)
      if (t >= 0x40 && t <= 0x9E && t != 0x7F) cp = foldedJisKana(1, t - (t < 0x80 ? 0x3F : 0x40));
    }
    const unsigned n = cp ? unfoldKana(cp, out + o) : 0;
    if (n) {
      o += n;
      unfolded = true;
    } else {
      out[o++] = c;
      out[o++] = t;
    }
    i += 2;
  }
  outLen = o;
  return unfolded;
}

// The characters of windows-1252's bytes 80-9F that are not U+0080 ... U+009F.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Each character back to the one byte it was read from: U+0080 ... U+00FF
// (ISO-8859-1, and windows-1252 above 9F and for the five bytes it leaves
// undefined) and windows-1252's own characters for 80-9F. The two readings
// never give one character two bytes.
bool recodeLatin1(const uint8_t* p, size_t len, uint8_t* out, size_t& outLen) {
  bool beyondAscii = false;
  size_t o = 0;
  for (size_t i = 0; i < len;) {
    if (p[i] < 0x80) {
      out[o++] = p[i++];
      continue;
    }
    uint32_t cp;
    if (!nextUtf8(p, len, i, cp)) return false;
    beyondAscii = true;
    if (cp == 0xFEFF) continue;
    if (cp <= 0xFF) {
      out[o++] = static_cast<uint8_t>(cp);
      continue;
    }
    unsigned b = 0;
    while (b < 32 && kCp1252High[b] != cp) ++b;
    if (b == 32) return false;
    out[o++] = static_cast<uint8_t>(0x80 + b);
  }
  outLen = o;
  return beyondAscii;
}

bool startsWith(const uint8_t* p, size_t len, size_t i, std::string_view s) {
  return len - i >= s.size() && std::memcmp(p + i, s.data(), s.size()) == 0;
}

// What a byte may begin in a prefix; most lines are turned down by their first byte.
enum : uint8_t { kNone, kBlank, kMark, kWide, kName };
constexpr std::array<uint8_t, 256> kStart = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned c = 0; c < 256; ++c) {
    if (c == ' ' || c == '\t') t[c] = kBlank;
    else if (c == '>' || c == '|' || c == ':' || c == '}') t[c] = kMark;
    else if (c == '&' || c == 0xC2 || c == 0xE3 || c == 0x81 || c == 0xEF) t[c] = kWide;
    else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
      t[c] = kName;
  }
  return t;
}();

// A quote mark at p[i] in any of its forms: its raw length (0 if none), its canonical character.
inline size_t markAt(const uint8_t* p, size_t len, size_t i, char& canon) {
  const uint8_t c = p[i];
  if (kStart[c] == kMark) {
    canon = static_cast<char>(c);
    return 1;
  }
  if (kStart[c] != kWide) return 0;
  canon = '>';
  if (startsWith(p, len, i, "&gt;")) return 4;
  if (startsWith(p, len, i, "\xEF\xBC\x9E")) return 3;  // full-width mark, UTF-8
  if (startsWith(p, len, i, "\x81\x84")) return 2;      // and CP932
  return 0;
}

constexpr char kIdeographicSpace = '\x01';  // canonical form
constexpr size_t kMaxName = 16;

// One token of a prefix at p[i]: its raw length (0 if none); its canonical
// form into canon[0..], at most kMaxName + 1 characters, their count into cn.
size_t tokenAt(const uint8_t* p, size_t len, size_t i, char* canon, size_t& cn) {
  cn = 0;
  const uint8_t c = p[i];
  switch (kStart[c]) {
    case kNone: return 0;
    case kBlank:
    case kMark: canon[cn++] = static_cast<char>(c); return 1;
    case kWide: break;
    case kName: {
      // a name before a mark: "hanako> ", "HN>"
      size_t n = 1;
      while (i + n < len && n <= kMaxName && kStart[p[i + n]] == kName) ++n;
      if (n > kMaxName || i + n == len) return 0;
      char m;
      const size_t k = markAt(p, len, i + n, m);
      if (k == 0) return 0;
      std::memcpy(canon, p + i, n);
      canon[n] = m;
      cn = n + 1;
      return n + k;
    }
  }
  char m;
  if (const size_t k = markAt(p, len, i, m)) {
    canon[cn++] = m;
    return k;
  }
  struct Space {
    std::string_view raw;
    char canon;
  };
  static constexpr Space kSpaces[] = {
      {"\xC2\xA0", ' '},  {"&nbsp;", ' '},  {"&#160;", ' '},         {"\xE3\x80\x80", kIdeographicSpace},
      {"\x81\x40", kIdeographicSpace},      {"&#12288;", kIdeographicSpace},
  };
  for (const Space& s : kSpaces)
    if (c == static_cast<uint8_t>(s.raw[0]) && startsWith(p, len, i, s.raw)) {
      canon[cn++] = s.canon;
      return s.raw.size();
    }
  if (i == 0 && startsWith(p, len, 0, "\xEF\xBB\xBF")) return 3;  // byte-order mark
  return 0;
}

}  // namespace

unsigned cp932Of(uint32_t cp, uint8_t* out) {
  if (cp < 0x80) {
    out[0] = static_cast<uint8_t>(cp);
    return 1;
  }
  uint16_t s = 0;
  switch (cp) {
    case 0x00A0: s = ' '; break;   // no-break space: indentation
    case 0x00A5: s = 0x5C; break;  // tools that map 5C and 7E the JIS way
    case 0x203E: s = 0x7E; break;
    case 0x3000: s = 0x8140; break;
    case 0xFF1E: s = 0x8184; break;
    default:
      if (const unsigned n = unfoldKana(cp, out)) return n;
      if (cp >= 0xFF61 && cp <= 0xFF9F) s = static_cast<uint16_t>(cp - 0xFF61 + 0xA1);
      else if (cp >= kKanjiFirst && cp < kKanjiEnd) s = T().kanji[cp - kKanjiFirst];
  }
  if (s == 0) return 0;
  if (s < 0x100) {
    out[0] = static_cast<uint8_t>(s);
    return 1;
  }
  out[0] = static_cast<uint8_t>(s >> 8);
  out[1] = static_cast<uint8_t>(s);
  return 2;
}

unsigned unfoldKana(uint32_t cp, uint8_t* out) {
  uint16_t h = 0;
  if (cp >= 0x30A1 && cp <= 0x30FA) {
    h = kFolded[cp - 0x30A1];
  } else {
    switch (cp) {
      case 0x3001: h = 0xA4; break;  // 、
      case 0x3002: h = 0xA1; break;  // 。
      case 0x300C: h = 0xA2; break;  // 「
      case 0x300D: h = 0xA3; break;  // 」
      case 0x30FB: h = 0xA5; break;  // ・
      case 0x30FC: h = 0xB0; break;  // ー
      case 0x3099:                   // voiced marks: combining (NFKC) and spacing
      case 0x309B: h = 0xDE; break;
      case 0x309A:
      case 0x309C: h = 0xDF; break;
    }
  }
  if (h == 0) return 0;
  if (h < 0x100) {
    out[0] = static_cast<uint8_t>(h);
    return 1;
  }
  out[0] = static_cast<uint8_t>(h >> 8);
  out[1] = static_cast<uint8_t>(h);
  return 2;
}

bool decodeQpLine(const uint8_t* p, size_t len, uint8_t* out, size_t& outLen, bool& softBreak) {
  // (upper case, as written; lower case as some writers do)
  auto hex = [](uint8_t c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  size_t end = len;
  softBreak = end && p[end - 1] == '=';
  if (softBreak) --end;
  bool changed = softBreak;
  size_t o = 0;
  for (size_t i = 0; i < end;) {
    if (p[i] == '=' && i + 2 < end) {
      const int hi = hex(p[i + 1]), lo = hex(p[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out[o++] = static_cast<uint8_t>(hi << 4 | lo);
        i += 3;
        changed = true;
        continue;
      }
    }
    out[o++] = p[i++];
  }
  outLen = o;
  return changed;
}

bool recodeLine(Recoding r, const uint8_t* p, size_t len, uint8_t* out, size_t& outLen) {
  switch (r) {
    case Recoding::Utf8: return recodeUtf8(p, len, out, outLen);
    case Recoding::EucJp: return recodeEuc(p, len, out, outLen);
    case Recoding::Iso2022Jp: return recodeIso2022(p, len, out, outLen);
    case Recoding::ShiftJis: return recodeSjis(p, len, out, outLen);
    case Recoding::Latin1: return recodeLatin1(p, len, out, outLen);
    case Recoding::None: break;
  }
  return false;
}

bool decodeHtmlLine(const uint8_t* p, size_t len, uint8_t* out, size_t& outLen) {
  auto trim = [&](size_t e) {
    while (e && (p[e - 1] == ' ' || p[e - 1] == '\t')) --e;
    return e;
  };
  size_t end = trim(len);
  bool changed = false;
  const bool br = end >= 4 && p[end - 1] == '>';
  if (!br && !std::memchr(p, '&', end)) return false;
  if (br) {
    // <br>, <br/>, <br />, any case
    size_t b = end - 1;
    if (b && p[b - 1] == '/') --b;
    while (b && p[b - 1] == ' ') --b;
    if (b >= 3 && p[b - 3] == '<' && (p[b - 2] | 0x20) == 'b' && (p[b - 1] | 0x20) == 'r') {
      end = trim(b - 3);
      changed = true;
    }
  }
  struct Named {
    std::string_view name;
    char c;
  };
  static constexpr Named kNamed[] = {{"lt", '<'},   {"gt", '>'},   {"amp", '&'}, {"quot", '"'},  {"apos", '\''},
                                     {"nbsp", ' '}, {"LT", '<'},   {"GT", '>'},  {"AMP", '&'},   {"QUOT", '"'}};
  size_t o = 0;
  for (size_t i = 0; i < end;) {
    if (p[i] != '&') {
      out[o++] = p[i++];
      continue;
    }
    size_t semi = i + 1;
    while (semi < end && semi - i <= 9 && p[semi] != ';') ++semi;
    if (semi >= end || p[semi] != ';') {
      out[o++] = p[i++];
      continue;
    }
    const std::string_view name(reinterpret_cast<const char*>(p + i + 1), semi - i - 1);
    unsigned n = 0;
    if (name.size() >= 2 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      uint32_t cp = 0;
      size_t d = hex ? 2 : 1;
      const size_t digits = name.size() - d;
      for (; d < name.size(); ++d) {
        const char ch = name[d];
        int v = -1;
        if (ch >= '0' && ch <= '9') v = ch - '0';
        else if (hex && (ch | 0x20) >= 'a' && (ch | 0x20) <= 'f') v = (ch | 0x20) - 'a' + 10;
        if (v < 0) break;
        cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(v);
      }
      if (d == name.size() && digits > 0 && cp <= 0x10FFFF) n = cp932Of(cp, out + o);
    } else {
      for (const Named& e : kNamed)
        if (name == e.name) {
          out[o] = static_cast<uint8_t>(e.c);
          n = 1;
        }
    }
    if (n == 0) {
      out[o++] = p[i++];
      continue;
    }
    o += n;
    i = semi + 1;
    changed = true;
  }
  outLen = o;
  return changed;
}

bool htmlBreakIn(const uint8_t* p, size_t len, size_t& at, size_t& next) {
  for (const uint8_t* s = p; (s = static_cast<const uint8_t*>(std::memchr(s, '<', len - (s - p))));) {
    const size_t i = static_cast<size_t>(s - p);
    ++s;
    if (len - i < 4 || (p[i + 1] | 0x20) != 'b' || (p[i + 2] | 0x20) != 'r') continue;
    size_t k = i + 3;
    while (k < len && p[k] == ' ') ++k;
    if (k < len && p[k] == '/') ++k;
    if (k >= len || p[k] != '>') continue;
    ++k;
    while (k < len && (p[k] == ' ' || p[k] == '\t')) ++k;
    if (k >= len) return false;  // at the end: the line's own break
    at = i;
    next = k;
    return true;
  }
  return false;
}

size_t quotePrefix(const uint8_t* p, size_t len, std::string* canon) {
  size_t i = 0;
  char c[kMaxName + 2];
  size_t cn;
  while (i < len) {
    const size_t k = tokenAt(p, len, i, c, cn);
    if (k == 0 || i + k > kMaxQuotePrefix) break;
    if (canon) canon->append(c, cn);
    i += k;
  }
  return i;
}

size_t matchQuotePrefix(const uint8_t* p, size_t len, std::string_view canon) {
  size_t i = 0, at = 0;
  char c[kMaxName + 2];
  size_t cn;
  while (at < canon.size()) {
    if (i >= len) return 0;
    const size_t k = tokenAt(p, len, i, c, cn);
    if (k == 0 || cn > canon.size() - at || std::memcmp(c, canon.data() + at, cn) != 0) return 0;
    at += cn;
    i += k;
  }
  return i;
}

}  // namespace ish32
