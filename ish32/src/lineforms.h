// The other forms an ISH line takes once tools have handled it: converted
// from CP932 to UTF-8, EUC-JP or ISO-2022-JP (the mail and news of the
// time), saved as HTML source, indented
// or quoted in mails and on web pages. The scanner turns such a line back
// into the bytes it had; only a record CRC that holds says it was right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ish32 {

enum class Recoding : uint8_t { None, Utf8, EucJp, Iso2022Jp };

// The line converted back to CP932, for the characters that map back one to
// one: those an ISH line can hold (ASCII, half-width katakana, the kanji of
// the Shift-JIS alphabets) and those of its indentation (no-break and
// ideographic spaces). False when the line is not in that form, holds any
// other character, or holds nothing to undo (no character beyond ASCII, no
// escape sequence).
// The result is never longer than the line.
bool recodeLine(Recoding r, const uint8_t* p, size_t len, uint8_t* out, size_t& outLen);

// CP932 bytes of one Unicode character that may stand in an ISH line (or its
// indentation) into out[0..1]; the count, 0 if it has none.
unsigned cp932Of(uint32_t cp, uint8_t* out);

// HTML source: the entities (&lt; &gt; &amp; &quot; &apos; &nbsp; &#NN;
// &#xHH;) become the characters they name, a <br>, <br/> or <br /> at the end
// is dropped. False when the line holds none of them. Never longer.
bool decodeHtmlLine(const uint8_t* p, size_t len, uint8_t* out, size_t& outLen);

// A <br> (<br/>, <br />, any case) inside a line of HTML source, where a page
// or a bulletin board's log keeps several lines on one: where it starts, and
// where the next line starts after it (and its blanks); false if none but
// one at the end.
bool htmlBreakIn(const uint8_t* p, size_t len, size_t& at, size_t& next);

// Quote and indentation prefixes: runs of blanks, tabs, no-break spaces,
// ideographic spaces, the marks > | : } (also as &gt; and as the full-width
// mark), and names before a mark ("hanako> ", "HN>"), in any of the forms
// above. A prefix has a canonical form, the same for each of them, so that a
// text's prefix is known again whatever form its lines are in.
constexpr size_t kMaxQuotePrefix = 40;
// Raw length of the prefix at the start of p (a leading byte-order mark
// included), its canonical form appended to canon if given.
size_t quotePrefix(const uint8_t* p, size_t len, std::string* canon = nullptr);
// Raw length of the start of p whose canonical form is canon, or 0.
size_t matchQuotePrefix(const uint8_t* p, size_t len, std::string_view canon);

}  // namespace ish32
