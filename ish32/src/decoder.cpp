#include "decoder.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include "ansi.h"
#include "inputs.h"
#include "mail.h"
#include "names.h"
#include "placement.h"
#include "scanner.h"
#include "threads.h"

namespace ish32 {

Sink::Sink(DecodeHandler* handler, bool trackWhole, uint64_t bytes)
    : h_(handler),
      trackWhole_(trackWhole),
      // room for one byte more than a small file: its buffer never fills
      size_(static_cast<size_t>(std::min<uint64_t>(kSize, (bytes + kPage) & ~uint64_t{kPage - 1}))) {
  if (h_) buf_ = makePageBuffer(kPage + size_);
  // (on a busy machine the writer would wait for a processor, and the caller for it)
  const unsigned forced = forcedThreads();
  alone_ = size_ == kSize && (forced ? forced == 1 : spareCpusNow() < 2);
}

void Sink::add(const uint8_t* p, size_t n) {
  if (trackWhole_) {
    crc16_.update(p, n);
    crc32_.update(p, n);
  }
  if (!h_ || err_) return;
  while (n) {
    const size_t k = std::min(n, size_ - len_);
    std::memcpy(buf_.get() + at_ + len_, p, k);
    len_ += k;
    p += k;
    n -= k;
    if (len_ == size_) handOver();
  }
}

// A file of more than a buffer is written on a thread of its own, from the
// buffer that is not being filled; with one thread forced, on this one.
void Sink::handOver() {
  if (alone_) {
    if (!err_) err_ = h_->write(buf_.get() + at_, len_);
    next();
    return;
  }
  if (!bg_) {
    spare_ = makePageBuffer(kPage + size_);
    bg_.emplace([this](const uint8_t* p, size_t n) { return h_->write(p, n); });
  }
  if (!err_) {
    bg_->submit(buf_.get() + at_, len_);  // the piece before is written now: its buffer is free
    std::swap(buf_, spare_);
    err_ = bg_->failed();
  }
  next();
}

void Sink::next() {
  // the next bytes where their offset in the file lies within a page (iobuf.h)
  written_ += len_;
  at_ = pageOffset(written_);
  len_ = 0;
}

void Sink::flush() {
  if (bg_) {
    if (len_ && !err_) bg_->submit(buf_.get() + at_, len_);
    const int e = bg_->wait();
    if (!err_) err_ = e;
  } else if (h_ && len_ && !err_) {
    err_ = h_->write(buf_.get() + at_, len_);
  }
  next();
}

// ---------------------------------------------------------------------------

VolumeBody::VolumeBody(const ModeParams& m, uint64_t bytes, Sink& sink)
    : m_(m),
      bytes_(bytes),
      records_(dataRecordCount(bytes, m.P)),
      blocks_(blockCount(records_, m.P)),
      win_{BlockAssembler(m), BlockAssembler(m)},
      per_(m.P + 2),
      titles_(m.P + 2),
      sink_(sink),
      shift_(payloadShift(m)) {
  win_[0].start(rowsIn(0));
  setWant();
  closeAt_ = placeOf(0, m_.L) + 2;
  if (blocks_ > 1) win_[1].start(rowsIn(1));
}

unsigned VolumeBody::rowsIn(uint64_t block) const {
  return static_cast<unsigned>(std::min<uint64_t>(m_.P, records_ - block * m_.P));
}

int64_t VolumeBody::placeOf(uint64_t block, unsigned number) const {
  const unsigned rows = rowsIn(block);
  const int64_t base = static_cast<int64_t>(block * (m_.P + 2));
  if (number == m_.n) return base + rows;
  if (number == m_.L) return base + rows + 1;
  return number <= rows ? base + number - 1 : -1;
}

void VolumeBody::setWant() {
  wantBlock_ = static_cast<uint64_t>(reached_ + 1) / per_;
  wantBase_ = wantBlock_ * per_;
  wantRows_ = wantBlock_ < blocks_ ? rowsIn(wantBlock_) : 0;
}

bool VolumeBody::closeFirst(bool atEnd) {
  BlockAssembler& a = open(first_);
  unsigned repaired = 0;
  if (!a.finish(repaired)) {
    outcome_ = atEnd ? Outcome::Truncated : Outcome::Damaged;
    done_ = true;
    return false;
  }
  repaired_ += repaired;
  const uint8_t* p = a.payloads();
  const uint64_t total = uint64_t{a.dataRows()} * m_.P;
  if (first_ == 0)
    for (unsigned r = 0; r < kHeadRows && r < a.dataRows(); ++r) std::memcpy(head_[r].data(), p + r * m_.P, m_.P);
  if (streamPos_ < bytes_) {
    // the file's bytes in this block: whole rows by their registers where they came with one
    const uint64_t k = std::min(total, bytes_ - streamPos_);
    for (unsigned r = 0; uint64_t{r} * m_.P < k; ++r) {
      const unsigned kr = static_cast<unsigned>(std::min<uint64_t>(m_.P, k - uint64_t{r} * m_.P));
      const int piece = a.payloadCrc(r);
      if (kr == m_.P && piece >= 0) crc_.append(static_cast<uint16_t>(piece), shift_);
      else crc_.update(p + uint64_t{r} * m_.P, kr);
    }
    sink_.add(p, k);
  }
  // the file CRC stored after the file's bytes
  for (unsigned i = 0; i < 2; ++i)
    if (bytes_ + i >= streamPos_ && bytes_ + i < streamPos_ + total) stored_[i] = p[bytes_ + i - streamPos_];
  streamPos_ += total;
  if (sink_.error()) {
    outcome_ = Outcome::WriteFailed;
    errno_ = sink_.error();
    done_ = true;
    return false;
  }
  if (++first_ == blocks_) {
    done_ = true;
    outcome_ = crc_.value() == storedCrc() ? (repaired_ ? Outcome::Repaired : Outcome::Ok) : Outcome::CrcMismatch;
    return false;
  }
  closeAt_ = placeOf(first_, m_.L) + 2;
  // the written block's room takes the block after the next
  if (first_ + 1 < blocks_) a.start(rowsIn(first_ + 1));
  front_ ^= 1;
  return true;
}

bool VolumeBody::search(unsigned number, const uint8_t* rec, int payloadCrc) {
  const int64_t want = reached_ + 1;
  const uint64_t per = per_;
  // The places this number has in the blocks around the one the text has
  // got to, nearest first (the earlier block on a tie).
  const uint64_t at = std::min<uint64_t>(static_cast<uint64_t>(want) / per, blocks_ - 1);
  struct Place {
    int64_t at;
    uint64_t block;
  } places[3];
  unsigned count = 0;
  for (uint64_t b = at == 0 ? 0 : at - 1; b <= at + 1 && b < blocks_; ++b)
    if (const int64_t p = placeOf(b, number); p >= 0) places[count++] = {p, b};
  auto dist = [want](const Place& p) { return p.at > want ? p.at - want : want - p.at; };
  // stable, and without the buffer std::stable_sort takes from the heap on every line
  for (unsigned i = 1; i < count; ++i)
    for (unsigned j = i; j > 0 && dist(places[j]) < dist(places[j - 1]); --j) std::swap(places[j], places[j - 1]);

  int64_t placed = -1;
  // (a record nearest to a block already written is a stray copy of it)
  if (count > 0 && places[0].block >= first_) {
    const Place& p = places[0];
    while (p.block > first_ + 1)
      if (!closeFirst(false)) return true;
    BlockAssembler& a = open(p.block);
    const bool taken = a.placed(number);
    using From = BlockAssembler::From;
    const BlockAssembler::Put r = a.put(number, rec, payloadCrc, dist(p) <= 2 ? From::Order : From::Away);
    // The text has got this far when the record follows the one before it,
    // or a lost line or two: not for a lone line far ahead of the rest.
    if (p.at > reached_ && (p.at <= reached_ + 2 || p.at == last_ + 1)) reached_ = p.at;
    placed = p.at;
    // Another record holds the place: this one may be the same number's of
    // the block beside, whose own line was lost or is still to come. There
    // it may also go unused.
    if (taken && r != BlockAssembler::Put::Same && count > 1 && places[1].block >= first_ &&
        places[1].block <= first_ + 1)
      open(places[1].block).put(number, rec, payloadCrc, From::Pushed);
  }
  placedAt(placed);
  closeReady();
  setWant();
  return done_;
}

bool VolumeBody::beginsAgain(unsigned number, const uint8_t* rec) const {
  return first_ > 0 && number >= 1 && number <= kHeadRows && number <= rowsIn(0) &&
         std::memcmp(head_[number - 1].data(), rec + 1, m_.P) == 0;
}

void VolumeBody::finishInput() {
  while (!done_) {
    // Failing in a block whose end the text never reached: it was cut short.
    const bool cut = reached_ < placeOf(first_, m_.L);
    if (!closeFirst(cut)) break;
  }
}

FileResult VolumeBody::result() const {
  FileResult r;
  r.outcome = done_ ? outcome_ : Outcome::Truncated;
  r.repairedRecords = repaired_;
  r.sysErrno = errno_;
  return r;
}

// ---------------------------------------------------------------------------

namespace {

struct SetKey {
  PackedName name;
  uint32_t size, crc32, volumeBytes;
  uint16_t crc16;
  bool operator==(const SetKey&) const = default;
};

ReadAheadPlan planFor(const DecodeOptions& o, uint64_t total) {
  return o.readAheadWorkers < 0 ? readAheadFor(total) : ReadAheadPlan{static_cast<unsigned>(o.readAheadWorkers), true};
}
size_t pieceOf(const DecodeOptions& o) { return o.readAheadPiece ? o.readAheadPiece : ReadAhead::kPiece; }

SetKey keyOf(const Header& h) { return {h.name, h.size, h.wholeCrc32, h.volumeBytes, h.wholeCrc16}; }

uint64_t volumeCount(const Header& h) {
  return h.size == 0 ? 1 : (uint64_t{h.size} + h.volumeBytes - 1) / h.volumeBytes;
}

uint64_t volumeSize(const Header& h, unsigned v) {
  const uint64_t count = volumeCount(h);
  return v < count ? h.volumeBytes : h.size - (count - 1) * uint64_t{h.volumeBytes};
}

FileInfo infoOf(const Header& h, const std::string& title, const char* charset) {
  FileInfo f;
  f.packedName = h.name;
  f.name = unpackName83(h.name);
  f.charset = charset;
  f.longName = longNameFromTitle(title, h.name, charset);
  f.size = h.size;
  f.hasTime = h.flags != 0;
  f.stamp.dosTime = h.dosTime;
  if (h.flags & kFlagZone) f.stamp.zoneWest = h.zoneWest;
  f.os = h.os;
  f.coding = h.mode->coding;
  f.volume = h.volume;
  if (h.volume) {
    f.volumeCount = static_cast<unsigned>(volumeCount(h));
    f.volumeBytes = h.volumeBytes;
  }
  return f;
}

class Run {
 public:
  Run(DecodeHandler& h, const DecodeOptions& o, const std::string* path, uint64_t total)
      : h_(h), o_(o), path_(path), total_(total) {}

  // The input as the sniff saw it: a UTF-16 text's progress counts what
  // was read of it; a mail's parts are read after it from mailFd.
  void input(const InputKind& kind, std::shared_ptr<InputWatch> watch, int mailFd) {
    kind_ = kind;
    watch_ = std::move(watch);
    mailFd_ = mailFd;
    countRaw_ = kind.text != InputKind::Text::Bytes;
  }

  Result scan(Scanner& sc) {
    if (!texts(sc)) return {Status::Cancelled, 0};
    bool noReader = false;
    if (kind_.mail && watch_ && watch_->encodedParts && !sc.readError()) {
      // a stream's copy that could not be made whole: its parts cannot all be read
      if (watch_->spoolError) return {Status::ReadError, watch_->spoolError};
      const Status m = mailParts();
      if (m == Status::Cancelled) return {m, 0};
      noReader = m == Status::NoMailReader;
    }
    if (!h_.progress(done(sc), total_)) return {Status::Cancelled, 0};
    if (sc.readError()) return {Status::ReadError, sc.readError()};
    if (noReader) return {Status::NoMailReader, 0};
    return {found_ ? Status::Ok : Status::NoIshData, 0};
  }

 private:
  // Every text of one scanner's input; false when asked to stop.
  bool texts(Scanner& sc) {
    for (;;) {
      const Scanner::Kind k = sc.next(nullptr);
      tick(sc);
      if (stop_) return false;
      if (k == Scanner::Kind::End) break;
      if (k == Scanner::Kind::Tick) continue;
      if (k != Scanner::Kind::Header) {
        justEnded_ = false;
        continue;
      }
      found_ = true;
      if (strayCopy(sc)) continue;
      const Header hdr = sc.header();
      uint8_t hrec[kMaxRecord];
      std::memcpy(hrec, sc.headerRecord(), sc.headerLen());
      FileInfo info = infoOf(hdr, sc.takeTitleName(), o_.charset);
      if (o_.mailFields) nameMail(info, sc);
      if (hdr.volume == 0) {
        single(sc, hdr, hrec, info);
      } else {
        multi(sc, hdr, hrec, info);
      }
      if (stop_ || h_.stopRequested()) return false;
    }
    return true;
  }

  uint64_t done(const Scanner& sc) const {
    if (kind_.text == InputKind::Text::Bytes || !watch_) return sc.consumed();
    const uint64_t raw = watch_->raw;
    return total_ ? std::min(raw, total_) : raw;
  }

  void nameMail(FileInfo& info, const Scanner& sc) {
    std::string subject, date;
    if (part_) {
      subject = part_->subject;
      date = part_->date;
    } else if (kind_.mail && mailFd_ >= 0) {
      if (const MailReader* r = MailReader::get()) r->mailAt(mailFd_, sc.consumed(), kind_.mbox, subject, date);
    }
    info.mailSubject = std::move(subject);
    info.mailDate = std::move(date);
  }

  // The parts in base64 or uuencode, each decoded and read as a text of its
  // own; the part's charset says which form its lines are likely in.
  Status mailParts() {
    const MailReader* reader = MailReader::get();
    if (!reader || mailFd_ < 0) return Status::NoMailReader;
    const std::string* path = path_;
    path_ = nullptr;  // its sets as in a stream: volumes in the part, in order
    inPart_ = true;
    aliveAt_ = 0;
    bool stopped = false;
    reader->parts(mailFd_, watch_->raw, kind_.mbox, [&](const MailPartInfo& p, const Reader& in) {
      part_ = &p;
      justEnded_ = false;
      Scanner sc(in);
      sc.hintForm(formOfCharset(p.charset));
      stopped = !texts(sc);
      part_ = nullptr;
      return !stopped;
    });
    inPart_ = false;
    path_ = path;
    return stopped ? Status::Cancelled : Status::Ok;
  }

  static Recoding formOfCharset(std::string c) {
    for (char& ch : c) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (c == "utf-8" || c == "utf8") return Recoding::Utf8;
    if (c == "euc-jp" || c == "x-euc-jp") return Recoding::EucJp;
    if (c == "shift_jis" || c == "shift-jis" || c == "sjis" || c == "x-sjis" || c == "cp932" || c == "windows-31j")
      return Recoding::ShiftJis;
    if (c == "windows-1252" || c == "iso-8859-1" || c == "latin1") return Recoding::Latin1;
    return Recoding::None;
  }

 private:
  // Copies of a header that strayed behind the data of a file so small that
  // it was done by then (two data records at most, and V and D): not the
  // start of another file.
  bool strayCopy(const Scanner& sc) {
    const bool stray = justEnded_ && last_.copies < 3 && last_.data <= 4 &&
                       sameHeader(sc.headerRecord(), sc.headerLen(), last_.rec, last_.len);
    justEnded_ = stray;  // the next may be a stray copy too
    if (stray) ++last_.copies;
    return stray;
  }

  void tick(const Scanner& sc) {
    if (inPart_) return keepAlive(sc);
    const uint64_t d = countRaw_ ? done(sc) : sc.consumed();
    if (d - lastTick_ >= (1u << 20)) {
      lastTick_ = d;
      if (!h_.progress(lastTick_, total_)) stop_ = true;
    }
  }
  // While a volume of a set is read from a text of its own: the progress
  // of the input stands still, but a stop is heard there too.
  void keepAlive(const Scanner& sc) {
    if (sc.consumed() - aliveAt_ >= (1u << 20)) {
      aliveAt_ = sc.consumed();
      if (!h_.progress(lastTick_, total_)) stop_ = true;
    }
  }

  // Feeds the records after a header into body until the stream is done,
  // the input ends, or another file's header comes (left for the caller).
  FileResult runBody(Scanner& sc, const Header& hdr, const uint8_t* hrec, uint64_t bytes, Sink& sink,
                     bool mainScanner) {
    VolumeBody body(*hdr.mode, bytes, sink);
    sc.textBegins(*hdr.mode, bytes);
    unsigned data = 0;    // records fed
    unsigned copies = 1;  // copies of this header seen
    bool again = false;   // a copy of it among the records: the next record tells what it is
    const unsigned hl = hdr.recordLen;
    for (;;) {
      const Scanner::Kind k = sc.next(hdr.mode);
      if (mainScanner) tick(sc);
      else keepAlive(sc);
      if (k == Scanner::Kind::End || stop_) {
        body.finishInput();
        break;
      }
      if (k == Scanner::Kind::Tick) continue;
      if (k == Scanner::Kind::Title) {
        body.title(sc.titleNumber(), sc.titleCount(), sc.titleName());
        continue;
      }
      if (k == Scanner::Kind::Header) {
        // A copy of this header: before the data, a third copy that strayed
        // a line or two into it, or one that strayed further.
        if (sameHeader(sc.headerRecord(), sc.headerLen(), hrec, hl)) {
          if (data == 0 || (copies < 3 && data <= 2)) ++copies;
          else again = true;
          continue;
        }
        sc.pushBackHeader();
        body.finishInput();
        break;
      }
      ++data;
      if (again) {
        again = false;
        // the same text once more (after this one was cut short): a file of its own
        if (body.beginsAgain(sc.recordNumber(), sc.record())) {
          sc.pushBackHeader();
          sc.pushBackRecord();
          body.finishInput();
          break;
        }
      }
      if (body.feed(sc.recordNumber(), sc.record(), sc.recordPayloadCrc())) {
        if (mainScanner) {
          justEnded_ = true;
          last_.len = hl;
          std::memcpy(last_.rec, hrec, hl);
          last_.copies = copies;
          last_.data = data;
        }
        break;
      }
    }
    sink.flush();
    FileResult r = body.result();
    if (r.outcome != Outcome::WriteFailed && sink.error()) {
      r.outcome = Outcome::WriteFailed;
      r.sysErrno = sink.error();
    }
    return r;
  }

  void single(Scanner& sc, const Header& hdr, const uint8_t* hrec, const FileInfo& info) {
    const bool want = h_.begin(info);
    Sink sink(want && !o_.listOnly ? &h_ : nullptr, false, hdr.size);
    const FileResult r = runBody(sc, hdr, hrec, hdr.size, sink, true);
    if (want) h_.end(info, r);
  }

  // The fields every volume of a set shares: all of the header's but the
  // volume number and the volume's CRC (bytes 1 and 44-45).
  static bool agrees(const uint8_t* a, const uint8_t* b) {
    return std::memcmp(a + 2, b + 2, 42) == 0;
  }

  enum class Copy { None, Good, Bad, Disagrees };

  // Reads the copies of volume v of the set in the text at path: the first
  // (all: until one is good), each into the sink into() gives.
  Copy volumeFromPath(const std::string& path, const SetKey& key, unsigned v, const uint8_t* fields, bool all,
                      const std::function<Sink&()>& into, const std::function<void(const FileResult&, const uint8_t*)>& got) {
    struct stat st {};
    const InputFd fd(openRegularInput(path, st));
    if (fd.fd < 0) return Copy::None;
    Copy seen = Copy::None;
    Scanner sc(fdReader(fd.fd, static_cast<uint64_t>(st.st_size)), planFor(o_, static_cast<uint64_t>(st.st_size)),
               pieceOf(o_));
    aliveAt_ = 0;
    for (;;) {
      const Scanner::Kind k = sc.next(nullptr);
      keepAlive(sc);
      if (k == Scanner::Kind::End || stop_) break;
      if (k != Scanner::Kind::Header) continue;
      const Header h = sc.header();
      if (h.volume != v || !(keyOf(h) == key)) continue;
      uint8_t hrec[kMaxRecord];
      std::memcpy(hrec, sc.headerRecord(), sc.headerLen());
      if (!agrees(hrec, fields)) return Copy::Disagrees;
      Sink& sink = into();
      const FileResult r = runBody(sc, h, hrec, volumeSize(h, v), sink, false);
      got(r, hrec);
      seen = r.good() ? Copy::Good : Copy::Bad;
      if (seen == Copy::Good || !all) break;
    }
    return seen;
  }

  std::string siblingPath(unsigned v) const {
    if (!path_ || path_->size() < 2) return {};
    std::string p = *path_;
    const size_t n = p.size();
    if (!std::isdigit(static_cast<unsigned char>(p[n - 1])) || !std::isdigit(static_cast<unsigned char>(p[n - 2])) ||
        v > 99)
      return {};
    p[n - 2] = static_cast<char>('0' + v / 10);
    p[n - 1] = static_cast<char>('0' + v % 10);
    return p;
  }

  // Where volume v may be, in the order looked at (each path once).
  std::vector<std::string> placesOf(const FileInfo& info, unsigned v) const {
    std::vector<std::string> out;
    for (std::string c : {o_.volumePath ? o_.volumePath(info, v) : std::string(), siblingPath(v), *path_})
      if (!c.empty() && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(std::move(c));
    return out;
  }

  // The bytes of a volume the piece holds.
  static FileResult fromPiece(SetPiece& piece, uint64_t at, uint64_t n, Sink& sink) {
    std::vector<uint8_t> buf(static_cast<size_t>(std::min<uint64_t>(n, 1 << 20)));
    while (n) {
      const size_t k = static_cast<size_t>(std::min<uint64_t>(n, buf.size()));
      if (const int err = piece.read(at, buf.data(), k); err != 0) return {Outcome::WriteFailed, 0, err};
      sink.add(buf.data(), k);
      at += k;
      n -= k;
    }
    return {};
  }

  static void wholeCheck(FileResult& total, const Sink& sink, const Header& hdr) {
    if (!total.good()) return;
    if (sink.error()) {
      total.outcome = Outcome::WriteFailed;
      total.sysErrno = sink.error();
    } else if (sink.wholeCrc16() != hdr.wholeCrc16 || sink.wholeCrc32() != hdr.wholeCrc32) {
      total.outcome = Outcome::CrcMismatch;
    } else {
      total.outcome = total.repairedRecords ? Outcome::Repaired : Outcome::Ok;
    }
  }

  void multi(Scanner& sc, const Header& hdr, const uint8_t* hrec, const FileInfo& info) {
    const SetKey key = keyOf(hdr);
    bool seen = false;
    for (const auto& k : done_) seen = seen || k == key;
    if (seen) {
      Sink none(nullptr, false, 0);
      runBody(sc, hdr, hrec, volumeSize(hdr, hdr.volume), none, true);
      return;
    }
    done_.push_back(key);
    const bool want = h_.begin(info);
    const bool writing = want && !o_.listOnly;
    const unsigned count = info.volumeCount;
    FileResult total;
    if (!path_) {
      // A stream: the volumes must follow in order, this one being the first.
      Sink sink(writing ? &h_ : nullptr, true, hdr.size);
      total = streamVolumes(sc, hdr, hrec, key, sink, count);
      sink.flush();
      wholeCheck(total, sink, hdr);
      if (want) h_.end(info, total);
      return;
    }
    SetPiece* piece = writing ? h_.piece(info, hrec) : nullptr;
    uint8_t fields[kMaxRecord];
    std::memcpy(fields, piece && piece->header() ? piece->header() : hrec, 46);
    bool refused = false;
    {
      Sink sink(writing ? &h_ : nullptr, true, hdr.size);
      for (unsigned v = 1; v <= count && total.good() && !stop_; ++v) {
        FileResult r{Outcome::Truncated, 0, 0};
        if (piece && piece->holds(v)) {
          r = fromPiece(*piece, (v - 1) * uint64_t{hdr.volumeBytes}, volumeSize(hdr, v), sink);
        } else {
          Copy c = Copy::None;
          for (const std::string& at : placesOf(info, v)) {
            if (c != Copy::None || stop_) break;
            c = volumeFromPath(at, key, v, fields, false, [&]() -> Sink& { return sink; },
                               [&](const FileResult& got, const uint8_t*) { r = got; });
          }
          refused = refused || c == Copy::Disagrees;
          if (c == Copy::Disagrees) r.outcome = Outcome::Damaged;
        }
        total.repairedRecords += r.repairedRecords;
        total.outcome = r.outcome;
        total.sysErrno = r.sysErrno;
      }
      if (stop_) total.outcome = Outcome::Truncated;  // not every volume read
      sink.flush();
      wholeCheck(total, sink, hdr);
    }
    // (all volumes good and the whole CRC wrong is what it is)
    if (!total.good() && !refused && !stop_ && (o_.listOnly || piece) && total.outcome != Outcome::WriteFailed &&
        total.outcome != Outcome::CrcMismatch)
      collect(info, hdr, key, piece, fields, total);
    Sink none(nullptr, false, 0);
    runBody(sc, hdr, hrec, volumeSize(hdr, hdr.volume), none, true);
    if (want) h_.end(info, total);
  }

  // A set that did not come whole from the inputs at hand in order: each
  // volume not kept before is looked for in every copy there is, the good
  // ones given to the piece (listing: only checked). With every volume then
  // there, the file is made from the piece; with some nowhere, the set is
  // Incomplete; with one in copies none of which is good, Damaged.
  void collect(const FileInfo& info, const Header& hdr, const SetKey& key, SetPiece* piece, const uint8_t* fields,
               FileResult& total) {
    FileResult out{Outcome::Incomplete, 0, 0};
    bool damaged = false;
    for (unsigned v = 1; v <= info.volumeCount && !stop_; ++v) {
      if (piece && piece->holds(v)) continue;
      const uint64_t at = (v - 1) * uint64_t{hdr.volumeBytes}, bytes = volumeSize(hdr, v);
      struct ToPiece final : DecodeHandler {
        SetPiece* p;
        uint64_t at;
        bool begin(const FileInfo&) override { return true; }
        int write(const uint8_t* d, size_t n) override {
          const int err = p->write(at, d, n);
          at += n;
          return err;
        }
        void end(const FileInfo&, const FileResult&) override {}
      } to;
      to.p = piece;
      std::optional<Sink> sink;
      FileResult best{Outcome::Truncated, 0, 0};
      Copy c = Copy::None;
      for (const std::string& place : placesOf(info, v)) {
        if (c == Copy::Good || c == Copy::Disagrees || stop_) break;
        const Copy here = volumeFromPath(
            place, key, v, fields, true,
            [&]() -> Sink& {
              to.at = at;
              return sink.emplace(piece ? &to : nullptr, false, bytes);
            },
            [&](const FileResult& r, const uint8_t* rec) {
              sink->flush();
              FileResult got = r;
              if (got.good() && sink->error()) got = {Outcome::WriteFailed, 0, sink->error()};
              if (got.good() && piece) piece->kept(v, rec);
              if (got.good() || best.outcome != Outcome::WriteFailed) best = got;
            });
        if (here != Copy::None) c = here;
      }
      if (c == Copy::Disagrees) {
        total = {Outcome::Damaged, 0, 0};
        return;
      }
      if (best.outcome == Outcome::WriteFailed) {
        total = best;
        return;
      }
      if (c == Copy::None) {
        out.missing.push_back(v);
        continue;
      }
      if (!best.good()) damaged = true;
      out.found.push_back({v, best.outcome, best.repairedRecords});
      out.repairedRecords += best.repairedRecords;
    }
    if (stop_) return;
    if (damaged) {
      // a volume there and damaged in every copy: what it is
      total = {Outcome::Damaged, out.repairedRecords, 0};
      return;
    }
    if (!out.missing.empty()) {
      total = std::move(out);
      return;
    }
    // every volume is there now (a copy after a damaged one, or the piece);
    // a listing has checked each by its CRC, the restore checks the whole
    if (o_.listOnly) {
      total = {out.repairedRecords ? Outcome::Repaired : Outcome::Ok, out.repairedRecords, 0};
      return;
    }
    if (!piece || !h_.rewind()) return;
    Sink sink(&h_, true, hdr.size);
    FileResult whole;
    for (unsigned v = 1; v <= info.volumeCount && whole.good(); ++v)
      whole = fromPiece(*piece, (v - 1) * uint64_t{hdr.volumeBytes}, volumeSize(hdr, v), sink);
    sink.flush();
    whole.repairedRecords = out.repairedRecords;
    wholeCheck(whole, sink, hdr);
    total = whole;
  }

  FileResult streamVolumes(Scanner& sc, const Header& first, const uint8_t* firstRec, const SetKey& key, Sink& sink,
                           unsigned count) {
    FileResult total;
    if (first.volume != 1) {
      Sink none(nullptr, false, 0);
      runBody(sc, first, firstRec, volumeSize(first, first.volume), none, true);
      return {Outcome::Truncated, 0, 0};
    }
    Header h = first;
    uint8_t hrec[kMaxRecord];
    std::memcpy(hrec, firstRec, first.recordLen);
    for (unsigned v = 1;; ++v) {
      const FileResult r = runBody(sc, h, hrec, volumeSize(h, v), sink, true);
      total.repairedRecords += r.repairedRecords;
      total.outcome = r.outcome;
      total.sysErrno = r.sysErrno;
      if (!r.good() || v == count) return total;
      // the next header must be the next volume
      Scanner::Kind k;
      do {
        k = sc.next(nullptr);
        tick(sc);
      } while (k != Scanner::Kind::End && k != Scanner::Kind::Header && !stop_);
      if (stop_) return {Outcome::Truncated, total.repairedRecords, 0};
      if (k == Scanner::Kind::End || sc.header().volume != v + 1 || !(keyOf(sc.header()) == key)) {
        if (k == Scanner::Kind::Header) sc.pushBackHeader();
        return {Outcome::Truncated, total.repairedRecords, 0};
      }
      h = sc.header();
      std::memcpy(hrec, sc.headerRecord(), sc.headerLen());
    }
  }

  DecodeHandler& h_;
  const DecodeOptions& o_;
  const std::string* path_;
  uint64_t total_;
  uint64_t lastTick_ = 0;
  uint64_t aliveAt_ = 0;  // of the text a volume is read from
  bool stop_ = false;  // the progress asked to stop
  std::vector<SetKey> done_;
  // the header of the file that was done at the last record read
  struct {
    uint8_t rec[kMaxRecord];
    unsigned len = 0, copies = 0, data = 0;
  } last_;
  bool justEnded_ = false;
  bool found_ = false;
  InputKind kind_;
  std::shared_ptr<InputWatch> watch_;
  int mailFd_ = -1;
  bool inPart_ = false;
  bool countRaw_ = false;  // progress in bytes read (a text converted as it is read)
  const MailPartInfo* part_ = nullptr;
};

// What the input is, from its first bytes; the reader it is read through.
Reader readerFor(Reader in, const InputKind& kind, const std::shared_ptr<InputWatch>& watch, bool spool) {
  if (kind.text != InputKind::Text::Bytes) return utf16AsUtf8(std::move(in), kind.text == InputKind::Text::Utf16Be, watch);
  if (kind.mail) return watchedMail(std::move(in), watch, spool);
  return in;
}

}  // namespace

Result decodeStream(const Reader& in, uint64_t total, DecodeHandler& handler, const DecodeOptions& options) {
  std::vector<uint8_t> head(kSniffBytes);
  size_t got = 0;
  while (got < head.size()) {
    if (got > 0 && options.streamFd >= 0) {
      pollfd p{options.streamFd, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) break;  // no more there yet
    }
    const long r = in(head.data() + got, head.size() - got);
    if (r < 0) return {Status::ReadError, static_cast<int>(-r)};
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  head.resize(got);
  const InputKind kind = sniffInput(head.data(), head.size());
  auto watch = std::make_shared<InputWatch>();
  Scanner sc(readerFor(withHead(std::move(head), in), kind, watch, true), planFor(options, total), pieceOf(options));
  Run run(handler, options, nullptr, total);
  run.input(kind, watch, watch->spoolFd);
  return run.scan(sc);
}

Result decodePath(const std::string& path, DecodeHandler& handler, const DecodeOptions& options) {
  struct stat st {};
  const InputFd fd(openRegularInput(path, st));
  if (fd.fd < 0) return {Status::OpenInputFailed, errno};
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  uint8_t head[kSniffBytes];
  const ssize_t h = pread(fd.fd, head, std::min<uint64_t>(sizeof head, size), 0);
  const InputKind kind = sniffInput(head, h > 0 ? static_cast<size_t>(h) : 0);
  auto watch = std::make_shared<InputWatch>();
  // (a text read as it stands: the read-ahead's workers read their pieces at their places)
  const bool asItStands = kind.text == InputKind::Text::Bytes && !kind.mail;
  Scanner sc(readerFor(fdReader(fd.fd, size), kind, watch, false), planFor(options, size), pieceOf(options), nullptr,
             asItStands ? fdPosReader(fd.fd, size) : PosReader{});
  Run run(handler, options, &path, size);
  run.input(kind, watch, fd.fd);
  return run.scan(sc);
}

}  // namespace ish32
