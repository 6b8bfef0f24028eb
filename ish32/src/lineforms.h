// The other forms an ISH line takes once tools have handled it: converted
// from CP932 to UTF-8, EUC-JP or ISO-2022-JP (the mail and news of the
// time), its half-width katakana folded into full-width ones on the way (as
// nkf and the mailers do), read as windows-1252 and saved as UTF-8,
// quoted-printable, saved as HTML source, indented or quoted in mails and on
// web pages. The scanner turns such a line back into the bytes it had; only
// a record CRC that holds says it was right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ish32 {

// ShiftJis: CP932 itself with its katakana folded. Latin1: CP932 bytes read
// one by one as windows-1252 (the web's mapping, which keeps 81 8D 8F 90 9D
// as U+0081 ...) or ISO-8859-1, then saved as UTF-8.
enum class Recoding : uint8_t { None, Utf8, EucJp, Iso2022Jp, ShiftJis, Latin1 };

// The line converted back to CP932, for the characters that map back one to
// one: those an ISH line can hold (ASCII, half-width katakana, the kanji of
// the Shift-JIS alphabets), those of its indentation (no-break and
// ideographic spaces), and the full-width forms half-width katakana are
// folded into (no ISH line holds a full-width katakana or the marks 。「」、
// ・ー゛゜, so each stands for its half-width bytes; a voiced one for two).
// False when the line is not in that form, holds any other character, or
// holds nothing to undo (no character beyond ASCII, no escape sequence, for
// ShiftJis no folded katakana).
// The result is never longer than the line.
bool recodeLine(Recoding r, const uint8_t* p, size_t len, uint8_t* out, size_t& outLen);

// CP932 bytes of one Unicode character that may stand in an ISH line (or its
// indentation) into out[0..1]; the count, 0 if it has none.
unsigned cp932Of(uint32_t cp, uint8_t* out);

// The half-width bytes of a full-width katakana or mark that half-width ones
// are folded into (composed or not, spacing or combining voiced marks) into
// out[0..1]; the count, 0 if cp is none of them.
unsigned unfoldKana(uint32_t cp, uint8_t* out);

// Quoted-printable: =XX (either case) becomes its byte, a '=' at the end (a soft line
// break: the line goes on in the next one) is dropped; softBreak tells.
// False when the line holds neither. Never longer.
bool decodeQpLine(const uint8_t* p, size_t len, uint8_t* out, size_t& outLen, bool& softBreak);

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
