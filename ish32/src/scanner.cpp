#include "scanner.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "coding_kernels.h"
// The byte tests in the processor's widest form that needs no check at run
// time: bytescan.h, or x86/bytescan.h on x86-64 (the build names the one).
#include ISH32_BYTESCAN

namespace ish32 {

LineReader::LineReader(Reader in, size_t bufSize)
    : in_(std::move(in)), size_(bufSize), mem_(makePageBuffer(kPage + bufSize + kSlack)), buf_(mem_.get()) {
  // (the look-ahead of the line-end search masks what lies past the bytes read)
  std::memset(mem_.get() + bufSize, 0, kPage + kSlack);
}

bool LineReader::fill() {
  if (eof_) return false;
  endsValid_ = false;
  if (pos_ > 0 && size_ - end_ < kReadChunk) {
    // the rest to the front, so placed that what is read next lies where
    // its file offset lies within a page
    const size_t rest = end_ - pos_;
    uint8_t* to = mem_.get() + pageOffset(read_ - rest);
    std::memmove(to, buf_ + pos_, rest);
    buf_ = to;
    pos_ = 0;
    end_ = rest;
  }
  if (end_ == size_) return false;
  const long r = in_(buf_ + end_, std::min(size_ - end_, kReadChunk));
  if (r <= 0) {
    eof_ = true;
    if (r < 0) error_ = static_cast<int>(-r);
    return false;
  }
  end_ += static_cast<size_t>(r);
  read_ += static_cast<uint64_t>(r);
  return true;
}

namespace {

// Bit i: byte p[i] (i < n <= 64) is an LF or a CR.
inline uint64_t lineEnds64(const uint8_t* p, size_t n) {
  const uint64_t m = bytescan::lineEnds64(p);
  return n >= 64 ? m : m & ((uint64_t{1} << n) - 1);
}

}  // namespace

size_t LineReader::lineEnd(size_t from) {
  for (;;) {
    if (from >= end_) return end_;
    if (!endsValid_ || from < endsAt_ || from >= endsAt_ + 64) {
      endsAt_ = from;
      ends_ = lineEnds64(buf_ + from, end_ - from);
      endsValid_ = true;
    }
    const uint64_t m = ends_ >> (from - endsAt_);
    if (m) return from + static_cast<size_t>(__builtin_ctzll(m));
    from = endsAt_ + 64;
  }
}

void LineReader::skipQuietLines() {
  if (skipLf_) return;
  const size_t to = bytescan::quietLinesEnd(buf_, pos_, end_);
  consumed_ += to - pos_;
  pos_ = to;
}

bool LineReader::next(uint8_t*& line, size_t& len) {
  for (;;) {
    if (pos_ == end_) {
      if (!fill()) return false;
      continue;
    }
    uint8_t* b = buf_;
    if (skipLf_) {
      skipLf_ = false;
      if (b[pos_] == '\n') {
        ++pos_;
        ++consumed_;
        continue;
      }
    }
    const size_t e = lineEnd(pos_);
    const size_t start = pos_;
    if (e >= end_) {
      // No line end in the buffer: read more, unless it is full or at the end.
      if (!eof_ && !(pos_ == 0 && end_ == size_)) {
        fill();
        continue;
      }
      line = b + pos_;
      len = end_ - pos_;
      consumed_ += len;
      pos_ = end_;
      return true;
    }
    line = b + start;
    len = e - start;
    if (b[e] == '\r') {
      if (e + 1 < end_) pos_ = (b[e + 1] == '\n') ? e + 2 : e + 1;
      else {
        pos_ = e + 1;
        skipLf_ = true;
      }
    } else {
      pos_ = e + 1;
    }
    consumed_ += pos_ - start;
    return true;
  }
}

// ---------------------------------------------------------------------------

namespace {

inline bool isJunk(uint8_t c) { return c <= 0x20 || c == 0x7F; }

size_t trimRight(const uint8_t* p, size_t len) {
  while (len && isJunk(p[len - 1])) --len;
  return len;
}

bool hasControl(const uint8_t* p, size_t len) { return bytescan::anyControl(p, len); }

// Where a quote prefix can end (the prefix is at most kMaxQuotePrefix bytes).
inline size_t prefixReach(size_t len) { return std::min(len, kMaxQuotePrefix + 1); }

// Whether a line starting with c can be a header or a record of the mode,
// whatever follows (c is no control byte, so dropping them keeps it first).
inline bool canStartLine(const ModeParams* mode, uint8_t c) {
  return c == '!' || c == '#' || (mode && recordNumberOfFirstChar(mode->coding, c) >= 0);
}

// A line (trimmed, not empty) that is nothing but itself: it cannot start a
// header or a record as it stands, none can stand behind a quote prefix in
// it, it has no other form (no control byte, HTML entity or tag such as a
// <br> anywhere, nothing beyond ASCII) and it is no opening title line. Most
// lines of a mail or a log are such prose.
// p is in the line reader's buffer: 16 bytes past the line may be read.
inline bool plainProse(const ModeParams* mode, const uint8_t* p, size_t len) {
  const uint8_t c0 = p[0];
  if (c0 < 0x20 || c0 == 0x7F || canStartLine(mode, c0) || p[len - 1] == '>') return false;
  // the bytes of other forms anywhere, the marks within the reach of a
  // prefix (a vector form reads whole vectors, past the line's end)
  static_assert(LineReader::kSlack >= 16);
  return bytescan::plainBytes(p, len, kMaxQuotePrefix + 1);
}

// The first byte of the first character of p in CP932 where p begins with a
// UTF-8 or EUC-JP character beyond ASCII (a half-width katakana starts a V
// or D line of Shift-JIS), else 0.
uint8_t firstCp932Byte(const uint8_t* p, size_t len) {
  if (len >= 2 && p[0] == 0x8E && p[1] >= 0xA1 && p[1] <= 0xDF) return p[1];
  if (len < 2 || p[0] < 0xC2 || p[0] > 0xEF) return 0;
  const size_t n = p[0] >= 0xE0 ? 3 : 2;
  if (len < n) return 0;
  uint32_t cp = p[0] & (n == 3 ? 0x0F : 0x1F);
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (p[i] & 0x3F);
  }
  uint8_t out[2];
  return cp932Of(cp, out) ? out[0] : 0;
}

bool holdsJisEscape(const uint8_t* p, size_t len) {
  for (const uint8_t* e = p; (e = static_cast<const uint8_t*>(std::memchr(e, 0x1B, len - (e - p)))) && e + 1 < p + len;
       ++e)
    if (e[1] == '$' || (e[1] == '(' && e + 2 < p + len && (e[2] == 'B' || e[2] == 'J' || e[2] == 'I'))) return true;
  return false;
}

size_t dropControls(uint8_t* p, size_t len) {
  size_t o = 0;
  for (size_t i = 0; i < len; ++i)
    if (!(p[i] < 0x20 || p[i] == 0x7F)) p[o++] = p[i];
  return o;
}

bool beyondAscii(const uint8_t* p, size_t len) {
  size_t i = 0;
  for (; i + 8 <= len; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ull) return true;
  }
  for (; i < len; ++i)
    if (p[i] >= 0x80) return true;
  return false;
}

}  // namespace

void Scanner::Pieces::dropFirst() {
  const size_t n = piece[0];
  std::memmove(buf, buf + n, len - n);
  len -= n;
  std::memmove(piece, piece + 1, (count - 1) * sizeof piece[0]);
  --count;
}

void Scanner::Pieces::add(const uint8_t* q, size_t n) {
  while (count && (count == kMaxPieces || len + n > kJoinMax)) dropFirst();
  std::memcpy(buf + len, q, n);
  len += n;
  piece[count++] = n;
}

namespace {
Reader aheadReader(Reader in, std::unique_ptr<ReadAhead>& ahead, ReadAheadPlan plan, size_t piece,
                   const ModeParams* expected, PosReader at) {
  if (!plan.workers) return in;
  ahead = std::make_unique<ReadAhead>(std::move(in), plan.workers, LineReader::kReadChunk, piece, expected,
                                      std::move(at));
  if (plan.atOnce) ahead->start();
  return [a = ahead.get()](uint8_t* buf, size_t n) { return a->read(buf, n); };
}
}  // namespace

Scanner::Scanner(Reader in, ReadAheadPlan readAhead, size_t piece, const ModeParams* expected, PosReader at)
    : lines_(aheadReader(std::move(in), ahead_, readAhead, piece, expected, std::move(at))) {}

std::string Scanner::takeTitleName() {
  std::string t;
  t.swap(title_);
  return t;
}

// The number byte 0 codes as '!' in jis7 and as '#' in jis8, and neither
// character is in the other alphabet: the first character names the coding
// of a header line. The mode of the data that follows is the header's own
// business (its byte 11), whatever coding the header came in.
bool Scanner::tryHeader(const uint8_t* p, size_t len) {
  const Coding c = p[0] == '!' ? Coding::Jis7 : Coding::Jis8;
  const unsigned rlen = modeParams(c).L;
  uint8_t rec[kMaxRecord];
  if (!decodeRecord(c, p, len, rec)) return false;
  Header h;
  if (!parseHeader(rec, rlen, h)) return false;
  header_ = h;
  std::memcpy(headerRec_, rec, rlen);
  return true;
}

bool Scanner::tryRecord(const ModeParams& m, const uint8_t* p, size_t len) {
  static_assert(sizeof rec_ >= kRecBuf && LineReader::kSlack >= kLinePad);
  if (lines_.holds(p)) return len >= m.lineChars && recordInBuffer(m, p);
  if (dec_.mode() != &m) dec_ = LineDecoder(m);
  if (!decodeRecord(m.coding, p, len, rec_) || !dec_.check(rec_, recPiece_)) return false;
  recNumber_ = rec_[0];
  return true;
}

void Scanner::noteTitle(const uint8_t* p, size_t len) {
  const std::string_view s(reinterpret_cast<const char*>(p), len);
  const size_t open = s.find("<<< ");
  if (open == std::string_view::npos || open > 8) return;
  const size_t use = s.find(" ( use ", open);
  if (use == std::string_view::npos) return;
  const std::string_view head = s.substr(open + 4, use - open - 4);
  const size_t forAt = head.rfind(" for ");
  if (forAt == std::string_view::npos || forAt == 0) return;
  title_.assign(head.substr(0, forAt));
}

namespace {

// Digits back from p[end - 1]: their value and where they start; false if
// none, or too many to be a line count.
bool digitsBefore(const uint8_t* p, size_t end, size_t from, uint64_t& v, size_t& start) {
  size_t i = end;
  while (i > from && p[i - 1] >= '0' && p[i - 1] <= '9') --i;
  if (i == end || end - i > 12) return false;
  v = 0;
  for (size_t j = i; j < end; ++j) v = v * 10 + (p[j] - '0');
  start = i;
  return true;
}

}  // namespace

bool Scanner::titleLine(const uint8_t* p, size_t len) {
  const std::string_view s(reinterpret_cast<const char*>(p), len);
  size_t at = 0;
  if (s.starts_with("\x1b")) at = 1;  // the colours, or what is left of them once their ESC is dropped
  if (s.substr(at).starts_with("[32m")) at += 4;
  size_t end = len;
  if (s.ends_with("\x1b[m")) end -= 3;
  else if (s.ends_with("[m")) end -= 2;
  static constexpr std::string_view kHead = "--- ", kTail = ") ---";
  if (end < at + kHead.size() + kTail.size() + 5 || s.substr(at, kHead.size()) != kHead ||
      s.substr(end - kTail.size(), kTail.size()) != kTail)
    return false;
  const size_t from = at + kHead.size();
  size_t i = end - kTail.size(), j;
  uint64_t count, number;
  if (!digitsBefore(p, i, from, count, j) || j == from || p[j - 1] != '/') return false;
  if (!digitsBefore(p, j - 1, from, number, i) || i < from + 2 || p[i - 1] != '(' || p[i - 2] != ' ') return false;
  titleNumber_ = number;
  titleCount_ = count;
  titleName_.assign(s.substr(from, i - 2 - from));
  return true;
}

size_t Scanner::charsOf(Kind k, const ModeParams* mode) const {
  return k == Kind::Header ? modeParams(header_.recordLen == modeParams(Coding::Jis7).L ? Coding::Jis7 : Coding::Jis8)
                                 .lineChars
                           : mode->lineChars;
}

Scanner::Kind Scanner::classify(const ModeParams* mode, uint8_t* p, size_t& len) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const uint8_t c = p[0];
    Kind k = Kind::Other;
    if (c == '!' || c == '#') {
      if (tryHeader(p, len)) k = Kind::Header;
    } else if (mode && len >= mode->lineChars) {
      if (tryRecord(*mode, p, len)) k = Kind::Record;
    }
    if (k != Kind::Other) {
      // A lost line break: the rest of the line may be the next record.
      const size_t used = charsOf(k, mode);
      if (len - used >= (mode ? mode->lineChars : kMinLine)) {
        rest_ = p + used;
        restLen_ = len - used;
        restFormed_ = false;
      }
      return k;
    }
    if (attempt == 0 && hasControl(p, len)) {
      // ISO-2022-JP needs its escape sequences: read as another form
      if (holdsJisEscape(p, len)) break;
      len = dropControls(p, len);
      if (len == 0) break;
      continue;
    }
    break;
  }
  return Kind::Other;
}

// A header behind a quote prefix ("> ", ">> ", "| ", "hanako> ", blanks,
// no-break or ideographic spaces ...): mail replies quote the ISH text they
// answer, web pages indent it. The prefix holds for the lines after it.
Scanner::Kind Scanner::quotedHeader(const uint8_t* p, size_t len) {
  // the header's first character stands right after the prefix
  if (!bytescan::anyOf(p, prefixReach(len), '!', '#', '!', '!', '!')) {
    walked_ = {};
    return Kind::Other;
  }
  canon_.clear();
  const size_t at = quotePrefix(p, len, &canon_);
  walked_ = {p, len, at};
  if (at == 0 || at >= len || (p[at] != '!' && p[at] != '#') || !tryHeader(p + at, len - at)) return Kind::Other;
  prefix_ = canon_;
  return Kind::Header;
}

Scanner::Kind Scanner::asItStands(const ModeParams* mode, uint8_t* p, size_t& len, size_t& pl) {
  pl = prefix_.empty() ? 0 : matchQuotePrefix(p, len, prefix_);
  if (pl >= len) pl = 0;
  size_t qlen = len - pl;
  const Kind k = classify(mode, p + pl, qlen);
  len = pl + qlen;
  if (k != Kind::Other) {
    if (k == Kind::Header && pl == 0) prefix_.clear();
    return k;
  }
  return quotedHeader(p, len);
}

uint8_t* Scanner::formBuf(unsigned i) {
  // 0: as HTML, 1-2: the first recoding (and as HTML), 3: the rest of a line
  // found in them, 4-5: the further recodings, 6: as quoted-printable
  if (formBuf_.empty()) formBuf_.resize(7 * kMaxFormLine);
  return formBuf_.data() + i * kMaxFormLine;
}

bool Scanner::recodeInto(Recoding r, const uint8_t* src, size_t len, unsigned slot, Form& f) {
  size_t n;
  if (!recodeLine(r, src, len, formBuf(slot), n) || n == 0) return false;
  size_t m;
  if (decodeHtmlLine(formBuf(slot), n, formBuf(slot + 1), m) && m) f = {formBuf(slot + 1), m, r};
  else f = {formBuf(slot), n, r};
  return true;
}

void Scanner::setRecodings(const uint8_t* src, size_t len) {
  Recodings& r = pending_;
  r = {};
  r.src = src;
  r.len = len;
  // Texts converted from CP932 by later tools; a text keeps to one form.
  if (beyondAscii(src, len)) {
    const Recoding known = textForm_ != Recoding::None ? textForm_ : hint_;
    const Recoding first =
        known == Recoding::EucJp || known == Recoding::ShiftJis || known == Recoding::Latin1 ? known : Recoding::Utf8;
    r.order[r.count++] = first;
    for (Recoding o : {Recoding::Utf8, Recoding::EucJp, Recoding::ShiftJis, Recoding::Latin1})
      if (o != first) r.order[r.count++] = o;
  } else if (std::memchr(src, 0x1B, len)) {
    r.order[r.count++] = Recoding::Iso2022Jp;
  }
}

void Scanner::otherForms(const uint8_t* p, size_t len, Form f[2]) {
  f[0] = f[1] = Form{};
  size_t n;
  if (decodeHtmlLine(p, len, formBuf(0), n) && n) f[0] = {formBuf(0), n, Recoding::None};
  setRecodings(p, len);
  Recodings& r = pending_;
  while (r.next < r.count)
    if (recodeInto(r.order[r.next++], p, len, 1, f[1])) return;
}

bool Scanner::nextRecoding(Form& f) {
  Recodings& r = pending_;
  while (r.next < r.count)
    if (recodeInto(r.order[r.next++], r.src, r.len, 4, f)) return true;
  return false;
}

Scanner::Kind Scanner::joined(Kind k, Recoding r) {
  if (k == Kind::Header) {
    // a new text: its own form
    textForm_ = r;
    textFormKnown_ = r != Recoding::None;
  } else if (r != Recoding::None || joinedBeyondAscii_) {
    // (a line of ASCII alone reads the same in every form)
    textForm_ = r;
    textFormKnown_ = true;
  }
  return k;
}

Scanner::Kind Scanner::found(Kind k, Recoding r, bool inFormBuf) {
  if (k == Kind::Header) {
    cutPieces_ = false;
    textForm_ = r;
    textFormKnown_ = r != Recoding::None;
  } else if (r != Recoding::None) {
    textForm_ = r;
    textFormKnown_ = true;
  }
  if (rest_ && inFormBuf) {
    // the form buffers are reused by the next line
    uint8_t* keep = formBuf(3);
    std::memmove(keep, rest_, restLen_);
    rest_ = keep;
    restFormed_ = true;
  }
  dropPieces();
  return k;
}

bool Scanner::stripQuotes(const Pieces& j, uint8_t* line, size_t& len) {
  canon_.clear();
  const size_t at = quotePrefix(j.buf, j.piece[0], &canon_);
  if (at == 0 || canon_.empty() || at >= j.piece[0] || (j.buf[at] != '!' && j.buf[at] != '#')) return false;
  len = 0;
  size_t off = 0;
  for (size_t i = 0; i < j.count; ++i) {
    const uint8_t* s = j.buf + off;
    const size_t n = j.piece[i];
    off += n;
    const size_t m = i == 0 ? at : matchQuotePrefix(s, n, canon_);
    if (m == 0 || m >= n) return false;
    std::memcpy(line + len, s + m, n - m);
    len += n - m;
  }
  return true;
}

Scanner::Kind Scanner::classifyRecoded(const ModeParams* mode, const uint8_t* p, size_t len, bool& wait) {
  wait = false;
  // a UTF-8 character cut at the end is the next piece's to finish
  size_t whole = len, k = len;
  while (k && len - k < 3 && (p[k - 1] & 0xC0) == 0x80) --k;
  if (k && p[k - 1] >= 0xC2) {
    const size_t n = p[k - 1] >= 0xF0 ? 4 : p[k - 1] >= 0xE0 ? 3 : 2;
    if (len - (k - 1) < n) whole = k - 1;
  }
  const size_t need = mode ? mode->lineChars : kMinLine;
  uint8_t out[kJoinMax];
  for (Recoding r : {Recoding::Utf8, Recoding::EucJp, Recoding::ShiftJis, Recoding::Latin1}) {
    size_t n;
    const size_t use = r == Recoding::Utf8 || r == Recoding::Latin1 ? whole : len;
    if (!recodeLine(r, p, use, out, n)) continue;
    if (n < need) {
      wait = true;  // the rest of the line may come with the next piece
      continue;
    }
    const Kind kind = classify(mode, out, n);
    rest_ = nullptr;  // (it would point into out)
    if (kind != Kind::Other) {
      joinedRecoding_ = r;
      return kind;
    }
  }
  return Kind::Other;
}

// A text that was re-wrapped at a fixed column (a terminal log, a board that
// breaks long lines) has its lines in pieces. Consecutive short lines are
// joined again; what they make counts only if its CRC says so.
Scanner::Kind Scanner::joinPiece(const ModeParams* mode, Pieces& j, const uint8_t* q, size_t qlen, bool stripped) {
  if (qlen >= kMaxLine) {
    j.clear();
    return Kind::Other;
  }
  j.add(q, qlen);
  const size_t need = mode ? mode->lineChars : kMinLine;
  while (j.len >= need) {
    // A first piece that can start nothing, neither as it stands nor
    // behind a quote prefix, goes without a closer look.
    const uint8_t c0 = j.buf[0];
    if (c0 >= 0x20 && c0 != 0x7F && !canStartLine(mode, c0) && !canStartLine(mode, firstCp932Byte(j.buf, j.len)) &&
        !bytescan::anyOf(j.buf, prefixReach(j.piece[0]), '!', '#', '!', '!', '!')) {
      j.dropFirst();
      continue;
    }
    uint8_t line[kJoinMax];
    std::memcpy(line, j.buf, j.len);
    size_t len = j.len;
    Kind k = classify(mode, line, len);
    joinedRecoding_ = Recoding::None;
    // cut inside a character (a fold that counts bytes): converted back whole
    bool wait = false;
    if (k == Kind::Other && beyondAscii(j.buf, j.len) &&
        (k = classifyRecoded(mode, j.buf, j.len, wait)) != Kind::Other) {
      rest_ = nullptr;
      joinedBeyondAscii_ = true;
      cutPieces_ = true;
      if (k == Kind::Header && !stripped) prefix_.clear();
      j.clear();
      return k;
    }
    if (wait) break;
    if (k == Kind::Other) {
      // a quoted text broken at a fixed column: its marks start every piece
      size_t slen;
      if (stripQuotes(j, line, slen)) {
        if (slen < need) break;  // wait for the rest of the header
        const std::string canon = canon_;
        if (classify(mode, line, slen) == Kind::Header) {
          rest_ = nullptr;
          prefix_ = canon;
          j.clear();
          return Kind::Header;
        }
      }
      j.dropFirst();
      continue;
    }
    // The rest of the last piece begins the next line (classify pointed
    // it into our copy, which is gone on return).
    const size_t used = charsOf(k, mode);
    rest_ = nullptr;
    joinedBeyondAscii_ = beyondAscii(line, used);
    if (k == Kind::Header && !stripped) prefix_.clear();
    if (len == j.len && used < j.len) {
      std::memmove(j.buf, j.buf + used, j.len - used);
      j.len -= used;
      j.count = 1;
      j.piece[0] = j.len;
    } else {
      j.clear();
    }
    return k;
  }
  return Kind::Other;
}

Scanner::Kind Scanner::nextLine(const ModeParams* mode) {
  if (pushedHeader_) {
    pushedHeader_ = false;
    return Kind::Header;
  }
  for (;;) {
    if (lines_.consumed() >= nextTick_) {
      nextTick_ = lines_.consumed() + kTick;
      return Kind::Tick;
    }
    uint8_t* p;
    size_t len;
    bool formed = false;
    if (rest_) {
      p = rest_;
      len = restLen_;
      formed = restFormed_;
      rest_ = nullptr;
    } else if (afterBreak_) {
      p = afterBreak_;
      len = afterBreakLen_;
      afterBreak_ = nullptr;
    } else {
      if (!lines_.next(p, len)) return Kind::End;
      len = trimRight(p, len);
    }
    if (len == 0) continue;
    // The title lines of a clean text.
    if (mode && !formed && prefix_.empty() && !asIs_.count && !recoded_.count &&
        (p[0] == '-' || p[0] == 0x1B || p[0] == '[') && titleLine(p, len))
      return Kind::Title;
    // Prose no piece before it waits for is passed over at once: as a piece
    // it could only ever be dropped again. While no text is open, so are the
    // quiet lines after it, without looking at them one by one.
    if (!formed && prefix_.empty() && !anyPieces() && plainProse(mode, p, len)) {
      if (!mode) lines_.skipQuietLines();
      continue;
    }
    size_t pl = 0;
    Kind k;
    if (prefix_.empty()) {
      // every line of a clean text ends here
      size_t qlen = len;
      k = classify(mode, p, qlen);
      len = qlen;
      if (k == Kind::Record && !anyPieces()) return k;
      if (k == Kind::Other) k = quotedHeader(p, len);
    } else {
      k = asItStands(mode, p, len, pl);
    }
    if (k != Kind::Other) return found(k, Recoding::None, false);
    // From here on: lines that fail as they stand. A clean text has none.
    // HTML that breaks its lines with <br> alone (a bulletin board's log keeps
    // a post on one line): what follows the first one is the next line.
    if (size_t at, next; !formed && htmlBreakIn(p, len, at, next)) {
      afterBreak_ = p + next;
      afterBreakLen_ = len - next;
      while (at && (p[at - 1] == ' ' || p[at - 1] == '\t')) --at;
      if (at == 0) continue;
      len = at;
      if ((k = asItStands(mode, p, len, pl)) != Kind::Other) return found(k, Recoding::None, false);
    }
    Form f[2];
    pending_ = {};
    if (!formed && len <= kMaxFormLine) otherForms(p, len, f);
    size_t fpl[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      if (!f[i].p) continue;
      if ((k = asItStands(mode, f[i].p, f[i].len, fpl[i])) != Kind::Other) return found(k, f[i].recoding, true);
    }
    // the line in the other forms it may be in (the first that applied
    // may give characters where it should not)
    for (Form g; nextRecoding(g);) {
      size_t gpl = 0;
      if ((k = asItStands(mode, g.p, g.len, gpl)) != Kind::Other) return found(k, g.recoding, true);
    }
    // Quoted-printable: =XX decoded, the pieces of a soft break joined (in
    // the bytes they decode to, so that a character or an escaped run cut
    // by it is whole again), and the line read as it stands and converted back.
    size_t qn = 0;
    bool soft = false;
    const bool qpMarks = !formed && len <= kMaxFormLine && decodeQpLine(p, len, formBuf(6), qn, soft);
    if (qpMarks || !qpLine_.empty()) {
      if (!qpMarks) {
        qn = std::min(len, kMaxFormLine);
        std::memcpy(formBuf(6), p, qn);
      }
      if (qpLine_.size() + qn > kMaxFormLine) qpLine_.clear();
      qpLine_.insert(qpLine_.end(), formBuf(6), formBuf(6) + qn);
      if (!soft) {
        const size_t n = qpLine_.size();
        std::memcpy(formBuf(6), qpLine_.data(), n);
        qpLine_.clear();
        size_t qpl = 0, n1 = n;
        if ((k = asItStands(mode, formBuf(6), n1, qpl)) != Kind::Other) return found(k, Recoding::None, true);
        setRecodings(formBuf(6), n);
        for (Form g; nextRecoding(g);) {
          size_t gpl = 0;
          if ((k = asItStands(mode, g.p, g.len, gpl)) != Kind::Other) return found(k, g.recoding, true);
        }
      }
    }
    // Pieces of a broken line: joined as they stand and, until the text is
    // known to be in one form, converted back as well.
    const uint8_t* as = f[0].p ? f[0].p + fpl[0] : p + pl;
    const size_t asLen = f[0].p ? f[0].len - fpl[0] : len - pl;
    const bool asStripped = f[0].p ? fpl[0] != 0 : pl != 0;
    const bool recodedText = textFormKnown_ && textForm_ != Recoding::None;
    const bool rawText = textFormKnown_ && textForm_ == Recoding::None;
    // The converted pieces start as a copy of the others (the same bytes
    // up to the first piece that converts).
    if (!rawText && f[1].p && recoded_.count == 0) recoded_ = asIs_;
    const uint8_t* rec = f[1].p ? f[1].p + fpl[1] : as;
    const size_t recLen = f[1].p ? f[1].len - fpl[1] : asLen;
    const bool recStripped = f[1].p ? fpl[1] != 0 : asStripped;
    // After a line is found, the rest of the pieces holds what comes next;
    // when that is this whole piece, the other pieces start again with it.
    auto restart = [](Pieces& j, const uint8_t* q, size_t n) {
      j.clear();
      if (n < kMaxLine) j.add(q, n);
    };
    if (!recodedText || cutPieces_) {
      k = joinPiece(mode, asIs_, as, asLen, asStripped);
      if (k != Kind::Other) {
        recoded_.clear();
        if (!rawText && asIs_.count == 1 && asIs_.len == asLen) restart(recoded_, rec, recLen);
        return joined(k, joinedRecoding_);
      }
    }
    if (!rawText && (f[1].p || recoded_.count || recodedText)) {
      const Recoding r = f[1].p ? f[1].recoding : textForm_;
      k = joinPiece(mode, recoded_, rec, recLen, recStripped);
      if (k != Kind::Other) {
        asIs_.clear();
        if (recoded_.count == 1 && recoded_.len == recLen) restart(asIs_, as, asLen);
        return joined(k, r);
      }
    }
    // a title line or the opening title line, perhaps behind a prefix or as HTML source
    const uint8_t* t = f[0].p ? f[0].p : p;
    const size_t tlen = f[0].p ? f[0].len : len;
    if (!bytescan::anyOf(t, prefixReach(tlen), '<', '[', 0x1B, '-', '<')) continue;
    const size_t tp = walked_.p == t && walked_.len == tlen ? walked_.at : quotePrefix(t, tlen);
    if (tp >= tlen) continue;
    if (mode && (t[tp] == '-' || t[tp] == '[' || t[tp] == 0x1B) && titleLine(t + tp, tlen - tp)) return Kind::Title;
    if (t[tp] == '<' || t[tp] == '[' || t[tp] == 0x1B) noteTitle(t + tp, tlen - tp);
  }
}

}  // namespace ish32
