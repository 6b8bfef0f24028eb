#include "scanner.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace ish32 {

LineReader::LineReader(Reader in, size_t bufSize) : in_(std::move(in)), buf_(bufSize) {}

bool LineReader::fill() {
  if (eof_) return false;
  if (pos_ > 0) {
    std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
    if (lfValid_) {
      if (lfAt_ < pos_ || lfAt_ >= end_) lfValid_ = false;
      else lfAt_ -= pos_;
    }
    if (crValid_) {
      if (crAt_ < pos_ || crAt_ >= end_) crValid_ = false;
      else crAt_ -= pos_;
    }
    end_ -= pos_;
    pos_ = 0;
  }
  if (end_ == buf_.size()) return false;
  const long r = in_(buf_.data() + end_, buf_.size() - end_);
  if (r <= 0) {
    eof_ = true;
    if (r < 0) error_ = static_cast<int>(-r);
    return false;
  }
  // a cached "no line end up to end_" is stale now
  if (lfValid_ && lfAt_ >= end_) lfValid_ = false;
  if (crValid_ && crAt_ >= end_) crValid_ = false;
  end_ += static_cast<size_t>(r);
  return true;
}

bool LineReader::next(uint8_t*& line, size_t& len) {
  for (;;) {
    if (pos_ == end_) {
      if (!fill()) return false;
      continue;
    }
    if (skipLf_) {
      skipLf_ = false;
      if (buf_[pos_] == '\n') {
        ++pos_;
        ++consumed_;
        continue;
      }
    }
    uint8_t* b = buf_.data();
    if (!lfValid_ || lfAt_ < pos_) {
      const void* f = std::memchr(b + pos_, '\n', end_ - pos_);
      lfAt_ = f ? static_cast<size_t>(static_cast<const uint8_t*>(f) - b) : end_;
      lfValid_ = true;
    }
    if (!crValid_ || crAt_ < pos_) {
      const void* f = std::memchr(b + pos_, '\r', end_ - pos_);
      crAt_ = f ? static_cast<size_t>(static_cast<const uint8_t*>(f) - b) : end_;
      crValid_ = true;
    }
    const size_t e = std::min(lfAt_, crAt_);
    const size_t start = pos_;
    if (e >= end_) {
      // No line end in the buffer: read more, unless it is full or at the end.
      if (!eof_ && !(pos_ == 0 && end_ == buf_.size())) {
        fill();
        continue;
      }
      line = b + pos_;
      len = end_ - pos_;
      consumed_ += len;
      pos_ = end_;
      lfValid_ = crValid_ = false;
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

inline bool isQuoteMark(uint8_t c) { return c == '>' || c == '|' || c == ':' || c == '}' || c == ' ' || c == '\t'; }
constexpr size_t kMaxQuotePrefix = 16;

size_t trimRight(const uint8_t* p, size_t len) {
  while (len && isJunk(p[len - 1])) --len;
  return len;
}

bool hasControl(const uint8_t* p, size_t len) {
  for (size_t i = 0; i < len; ++i)
    if (p[i] < 0x20 || p[i] == 0x7F) return true;
  return false;
}

size_t dropControls(uint8_t* p, size_t len) {
  size_t o = 0;
  for (size_t i = 0; i < len; ++i)
    if (!(p[i] < 0x20 || p[i] == 0x7F)) p[o++] = p[i];
  return o;
}

}  // namespace

Scanner::Scanner(Reader in) : lines_(std::move(in)) {}

std::string Scanner::takeTitleName() {
  std::string t;
  t.swap(title_);
  return t;
}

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
  if (!decodeRecord(m.coding, p, len, rec_) || !recordCrcOk(rec_, m, recPiece_)) return false;
  const unsigned num = rec_[0];
  if (num == 0 || num > m.L || num == m.L - 1) return false;
  recNumber_ = num;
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

size_t Scanner::charsOf(Kind k, const ModeParams* mode) const {
  return k == Kind::Header ? modeParams(header_.mode->headerCoding).lineChars : mode->lineChars;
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
      }
      return k;
    }
    if (attempt == 0 && hasControl(p, len)) {
      len = dropControls(p, len);
      if (len == 0) break;
      continue;
    }
    break;
  }
  return Kind::Other;
}

// Where a header starts behind a quote prefix ("> ", ">> ", "| ", leading
// blanks ...), or 0. Mail replies quote the ISH text they answer.
size_t Scanner::quotedHeaderAt(const uint8_t* p, size_t len) {
  for (size_t i = 0; i < len && i <= kMaxQuotePrefix; ++i) {
    const uint8_t c = p[i];
    if ((c == '!' || c == '#') && i > 0) {
      if (tryHeader(p + i, len - i)) return i;
      return 0;
    }
    if (!isQuoteMark(c)) return 0;
  }
  return 0;
}

// A text that was re-wrapped at a fixed column (a terminal log, a board that
// breaks long lines) has its lines in pieces. Consecutive short lines are
// joined again; what they make counts only if its CRC says so.
Scanner::Kind Scanner::joinPiece(const ModeParams* mode, const uint8_t* q, size_t qlen, bool stripped) {
  if (qlen >= kMaxLine) {
    dropPieces();
    return Kind::Other;
  }
  if (pieces_ == kMaxPieces) dropFirstPiece();
  std::memcpy(join_ + joinLen_, q, qlen);
  joinLen_ += qlen;
  pieceLen_[pieces_++] = qlen;
  const size_t need = mode ? mode->lineChars : kMinLine;
  while (joinLen_ >= need) {
    uint8_t line[kJoinMax];
    std::memcpy(line, join_, joinLen_);
    size_t len = joinLen_;
    const Kind k = classify(mode, line, len);
    if (k != Kind::Other) {
      // The rest of the last piece begins the next line (classify pointed
      // it into our copy, which is gone on return).
      const size_t used = charsOf(k, mode);
      rest_ = nullptr;
      if (k == Kind::Header && !stripped) prefix_.clear();
      if (len == joinLen_ && used < joinLen_) {
        std::memmove(join_, join_ + used, joinLen_ - used);
        joinLen_ -= used;
        pieces_ = 1;
        pieceLen_[0] = joinLen_;
      } else {
        dropPieces();
      }
      return k;
    }
    dropFirstPiece();
  }
  return Kind::Other;
}

void Scanner::dropFirstPiece() {
  const size_t n = pieceLen_[0];
  std::memmove(join_, join_ + n, joinLen_ - n);
  joinLen_ -= n;
  std::memmove(pieceLen_, pieceLen_ + 1, (pieces_ - 1) * sizeof pieceLen_[0]);
  --pieces_;
}

Scanner::Kind Scanner::next(const ModeParams* mode) {
  if (pushedHeader_) {
    pushedHeader_ = false;
    return Kind::Header;
  }
  for (;;) {
    uint8_t* p;
    size_t len;
    if (rest_) {
      p = rest_;
      len = restLen_;
      rest_ = nullptr;
    } else {
      if (!lines_.next(p, len)) return Kind::End;
      len = trimRight(p, len);
    }
    if (len == 0) continue;
    // A quoted text: its lines carry the prefix its header was found behind.
    uint8_t* q = p;
    size_t qlen = len;
    const size_t plen = prefix_.size();
    if (plen && len > plen && std::memcmp(p, prefix_.data(), plen) == 0) {
      q += plen;
      qlen -= plen;
    }
    const Kind k = classify(mode, q, qlen);
    if (k != Kind::Other) {
      if (k == Kind::Header && q == p) prefix_.clear();
      dropPieces();
      return k;
    }
    if (const size_t at = quotedHeaderAt(p, static_cast<size_t>(q - p) + qlen)) {
      prefix_.assign(reinterpret_cast<const char*>(p), at);
      dropPieces();
      return Kind::Header;
    }
    if (const Kind joined = joinPiece(mode, q, qlen, q != p); joined != Kind::Other) return joined;
    if (qlen && (q[0] == '<' || q[0] == '[' || q[0] == 0x1B)) noteTitle(q, qlen);
  }
}

}  // namespace ish32
