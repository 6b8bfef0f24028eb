// Finds ISH lines in arbitrary text: splits it into lines (LF, CR LF or CR),
// cleans them, and tells headers, records and title lines apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec.h"
#include "coding.h"
#include "iobuf.h"
#include "lineforms.h"
#include "readahead.h"
#include "records.h"

namespace ish32 {

class LineReader {
 public:
  explicit LineReader(Reader in, size_t bufSize = 1 << 20);
  // Next line without its line end; false at the end of the input (or on a
  // read error, see error()). The bytes stay valid, and may be changed by the
  // caller, until the next call. A line longer than the buffer comes in pieces.
  bool next(uint8_t*& line, size_t& len);
  // The line at the reading position when it is exactly n bytes long and
  // ends with an LF (kSlack more bytes may be read past it), else null.
  // Taken with takeFixed(n).
  const uint8_t* fixedLine(size_t n) const {
    return !skipLf_ && end_ - pos_ > n && buf_[pos_ + n] == '\n' ? buf_ + pos_ : nullptr;
  }
  void takeFixed(size_t n) {
    pos_ += n + 1;
    consumed_ += n + 1;
  }
  // Passes over the whole lines ahead that hold only "quiet" bytes (printable
  // ASCII but ! # & < [, and blanks): such a line is prose that cannot start
  // a header, a quoted header, another form of a line or a title. Stops at the line that holds another byte, and
  // before the last line of the bytes read. Without vector forms of the
  // byte tests (bytescan.h) it passes over none.
  void skipQuietLines();
  // Whether p (with the bytes of a line after it) lies in the buffer: then
  // kSlack more bytes may be read past the line.
  bool holds(const uint8_t* p) const { return p >= buf_ && p <= buf_ + end_; }
  uint64_t consumed() const { return consumed_; }
  int error() const { return error_; }

 private:
  bool fill();

  // The first LF or CR at or after from, or end_.
  size_t lineEnd(size_t from);

 public:
  // Bytes after the end of the buffer that may be read (never used): a line
  // in the buffer can be looked at a vector at a time.
  static constexpr size_t kSlack = 64;
  // The most one read asks for: what was read is scanned while it is still
  // in the processor's cache.
  static constexpr size_t kReadChunk = 256 << 10;

 private:
  Reader in_;
  size_t size_;
  // buf_ lies in mem_ at the place that keeps the bytes where their file
  // offsets lie within a page (iobuf.h); the bytes are buf_[pos_ .. end_).
  PageBuffer mem_;
  uint8_t* buf_;
  size_t pos_ = 0, end_ = 0;
  uint64_t read_ = 0;  // bytes read from the input
  // Line ends are found 64 bytes at a time: bit i of ends_ is set where
  // byte endsAt_ + i is an LF or a CR (bits at or past end_ are clear).
  size_t endsAt_ = 0;
  uint64_t ends_ = 0;
  bool endsValid_ = false;
  bool eof_ = false;
  bool skipLf_ = false;  // a CR ended the last line; an LF right after it belongs to it
  uint64_t consumed_ = 0;
  int error_ = 0;
};

class Scanner {
 public:
  // Tick: nothing found in the last MiB or more (a call reports its progress).
  // Title: a title line "--- NAME (k/COUNT) ---" among a text's records.
  enum class Kind { End, Header, Record, Other, Tick, Title };

  // readAhead: the input is read, and its record lines decoded, on threads
  // of their own (the reader is then called there), in pieces of `piece`
  // bytes; lines of `expected` from the start, of the mode asked for once
  // one is. at: the same input read at any place (a regular file, as it
  // stands), or null: the workers then read through in, one at a time.
  explicit Scanner(Reader in, ReadAheadPlan readAhead = {}, size_t piece = ReadAhead::kPiece,
                   const ModeParams* expected = nullptr, PosReader at = {});
  // A text of mode m for `bytes` file bytes begins: if it is long, the
  // reading ahead the plan allows starts, decoding for m from the start.
  void textBegins(const ModeParams& m, uint64_t bytes) {
    if (!ahead_ || !longText(bytes)) return;
    ahead_->want(m);
    ahead_->start();
  }
  // Next item. With a mode, record lines of that mode are decoded; without,
  // only headers (and opening title lines) are looked for. Returns at least
  // once per MiB of input, whatever the input holds.
  Kind next(const ModeParams* mode) {
    if (pushedRecord_ && !pushedHeader_) {
      pushedRecord_ = false;
      return Kind::Record;
    }
    recAt_ = rec_;
    // The lines of a clean text: a record line of the mode on its own, where
    // the reader stands, is a record before all the rest looks at it.
    if (mode && !pushedHeader_ && !rest_ && !afterBreak_ && prefix_.empty() && !anyPieces()) {
      const size_t n = mode->lineChars;
      if (const uint8_t* p = lines_.fixedLine(n); p && p[0] != '!' && p[0] != '#') {
        if (ahead_) {
          ahead_->want(*mode);
          // decoded ahead from the same bytes: the same answer
          if (const ReadAhead::Line* d = ahead_->find(lines_.consumed(), *mode)) {
            if (!d->ok) return nextLine(mode);
            recAt_ = d->rec;
            recPiece_ = d->payloadCrc;
            recNumber_ = d->rec[0];
            lines_.takeFixed(n);
            return Kind::Record;
          }
        }
        if (recordInBuffer(*mode, p)) {
          lines_.takeFixed(n);
          return Kind::Record;
        }
      }
    }
    return nextLine(mode);
  }
  // The form the lines are likely in (a mail part's charset), tried first
  // until a text's own form is known.
  void hintForm(Recoding r) { hint_ = r; }
  // Makes the next call of next() give the last header again.
  void pushBackHeader() { pushedHeader_ = true; }
  // Makes the call after that give the last record again (what follows
  // the header), for a text that begins once more.
  void pushBackRecord() { pushedRecord_ = true; }

  const Header& header() const { return header_; }
  const uint8_t* headerRecord() const { return headerRec_; }
  unsigned headerLen() const { return header_.recordLen; }
  unsigned recordNumber() const { return recNumber_; }
  const uint8_t* record() const { return recAt_; }
  // Register of the record's payload from zero (for the file CRC).
  uint16_t recordPayloadCrc() const { return recPiece_; }
  // The last title line's k, COUNT and NAME.
  uint64_t titleNumber() const { return titleNumber_; }
  uint64_t titleCount() const { return titleCount_; }
  std::string_view titleName() const { return titleName_; }
  // Name from the last opening title line seen ("<<< NAME for ..."), taken
  // (and forgotten) by the caller when a header starts a file.
  std::string takeTitleName();

  uint64_t consumed() const { return lines_.consumed(); }
  // Record lines that were decoded ahead (on the read-ahead's threads).
  uint64_t decodedAhead() const { return ahead_ ? ahead_->found() : 0; }
  int readError() const { return lines_.error(); }

 private:
  static constexpr size_t kMinLine = 78;  // the shortest line of any coding
  static constexpr size_t kMaxPieces = 8;
  static constexpr size_t kJoinMax = 4 * kMaxLine;
  // Lines longer than this are never read in another form.
  static constexpr size_t kMaxFormLine = 4096;

  // Consecutive short lines, perhaps the pieces of a broken line.
  struct Pieces {
    uint8_t buf[kJoinMax] = {};
    size_t len = 0;
    size_t piece[kMaxPieces] = {};
    size_t count = 0;
    void clear() { len = count = 0; }
    void dropFirst();
    void add(const uint8_t* q, size_t n);
  };
  // Another reading of a line that failed as it stands.
  struct Form {
    uint8_t* p = nullptr;
    size_t len = 0;
    Recoding recoding = Recoding::None;
  };
  // The recodings of a line still to try after the first that applied.
  struct Recodings {
    const uint8_t* src = nullptr;
    size_t len = 0;
    Recoding order[5] = {};
    unsigned count = 0, next = 0;
  };

  // What the line is; control bytes may be dropped from it, shortening len.
  Kind classify(const ModeParams* mode, uint8_t* p, size_t& len);
  // Characters of the header or record line just found.
  size_t charsOf(Kind k, const ModeParams* mode) const;
  // The line behind the text's quote prefix (pl: the prefix's length), or
  // a header behind a quote prefix of its own.
  Kind asItStands(const ModeParams* mode, uint8_t* p, size_t& len, size_t& pl);
  Kind quotedHeader(const uint8_t* p, size_t len);
  bool tryHeader(const uint8_t* p, size_t len);
  // Joined pieces converted back to CP932 in the first form that makes
  // them a header or a record (joinedRecoding_ tells which); wait: a form
  // gave too few characters for a line yet.
  Kind classifyRecoded(const ModeParams* mode, const uint8_t* p, size_t len, bool& wait);

  bool tryRecord(const ModeParams& m, const uint8_t* p, size_t len);
  // The same for a line in the reader's buffer of the mode's length (or
  // longer), decoded where it stands, into rec_: no copies of it.
  // (inline: it is the step of every record of a clean text)
  [[gnu::always_inline]] bool recordInBuffer(const ModeParams& m, const uint8_t* p) {
    if (dec_.mode() != &m) dec_ = LineDecoder(m);
    if (!dec_(p, rec_, recPiece_)) return false;
    recNumber_ = rec_[0];
    return true;
  }
  Kind nextLine(const ModeParams* mode);
  // [0] the line as HTML source, [1] the line converted back to CP932 (and
  // then as HTML source); p is null where that reading does not apply.
  void otherForms(const uint8_t* p, size_t len, Form f[2]);
  // The recodings that may apply to src, in the order to try them.
  void setRecodings(const uint8_t* src, size_t len);
  // The next recoding of the line that applies, after f[1]'s; false when none is left.
  bool nextRecoding(Form& f);
  // One recoding of src into formBuf(slot) (and as HTML source into slot + 1).
  bool recodeInto(Recoding r, const uint8_t* src, size_t len, unsigned slot, Form& f);
  uint8_t* formBuf(unsigned i);
  // A line was found whole (through a recoding, or none) or joined from
  // pieces: what it tells of the text's form.
  Kind found(Kind k, Recoding r, bool inFormBuf);
  Kind joined(Kind k, Recoding r);
  // `stripped`: the piece came behind the quote prefix.
  Kind joinPiece(const ModeParams* mode, Pieces& j, const uint8_t* q, size_t qlen, bool stripped);
  // The pieces of a header quoted with a prefix not known yet: each piece carries it.
  bool stripQuotes(const Pieces& j, uint8_t* line, size_t& len);
  void dropPieces() {
    asIs_.clear();
    recoded_.clear();
    qpLine_.clear();
  }
  bool anyPieces() const { return asIs_.count || recoded_.count || !qpLine_.empty(); }
  void noteTitle(const uint8_t* p, size_t len);
  // A title line "--- NAME (k/COUNT) ---" (in escape colours or not): its parts into title*_.
  bool titleLine(const uint8_t* p, size_t len);

  static constexpr uint64_t kTick = 1 << 20;
  std::unique_ptr<ReadAhead> ahead_;  // before lines_, which reads from it
  LineReader lines_;
  uint64_t nextTick_ = kTick;  // input consumed at the next Tick
  // the mode whose records tryRecord decodes and checks, and how
  LineDecoder dec_;
  Header header_;
  uint8_t headerRec_[kMaxRecord] = {};
  uint8_t rec_[kMaxRecord + 48] = {};  // room for the record coding's slack (coding_kernels.h)
  const uint8_t* recAt_ = rec_;  // the record found: rec_, or one decoded ahead
  unsigned recNumber_ = 0;
  uint16_t recPiece_ = 0;
  bool pushedHeader_ = false;
  bool pushedRecord_ = false;
  uint64_t titleNumber_ = 0, titleCount_ = 0;
  std::string titleName_;
  // rest of a line that held more than one record (a lost line break)
  uint8_t* rest_ = nullptr;
  size_t restLen_ = 0;
  bool restFormed_ = false;  // the rest is in its final form already
  // what follows a <br> inside a line of HTML source
  uint8_t* afterBreak_ = nullptr;
  size_t afterBreakLen_ = 0;
  std::string title_;
  std::string prefix_;  // quote prefix of the lines of the current text (canonical form)
  std::string canon_;   // scratch
  struct {
    const uint8_t* p;
    size_t len, at;
  } walked_{};  // the last line whose quote prefix was measured
  // Whether the current text was converted: known once one of its lines
  // with characters beyond ASCII made a record. Until then pieces are
  // joined both as they stand and converted back.
  Recoding textForm_ = Recoding::None;
  Recoding hint_ = Recoding::None;
  bool textFormKnown_ = false;
  bool joinedBeyondAscii_ = false;  // the last joined line
  Recoding joinedRecoding_ = Recoding::None;  // how it was converted back
  bool cutPieces_ = false;  // the text's pieces were cut inside characters: joined, then converted back
  Pieces asIs_, recoded_;
  std::vector<uint8_t> qpLine_;  // a quoted-printable line so far, decoded, up to its soft break
  Recodings pending_;
  std::vector<uint8_t> formBuf_;
};

}  // namespace ish32
