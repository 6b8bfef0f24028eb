#include "readahead.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "threads.h"

namespace ish32 {

namespace {
// Lines in a piece, at most (the shortest record line and its line feed).
constexpr size_t kMinRecordLine = 78 + 1;
// An input this long, or a text for three quarters of it in file bytes.
constexpr uint64_t kLong = uint64_t{8} << 20;

unsigned onlineCpus() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : usableCpus();
}

std::string loadLine() {
  std::string line;
  if (FILE* f = std::fopen("/proc/loadavg", "re")) {
    char buf[128];
    if (std::fgets(buf, sizeof buf, f)) line = buf;
    std::fclose(f);
  }
  return line;
}
}  // namespace

ReadAheadPlan readAheadFor(uint64_t total) {
  // An input of unknown size may be a pipe: a read that waits for ever would
  // hold up the end of a stopped job.
  if (total == 0) return {};
  if (const unsigned forced = forcedThreads()) return {forced - 1, true};
  // A small input is done before a thread pays for itself.
  if (total < kLong) return {};
  // A worker reads and decodes a line in about twice the time the caller
  // takes for the rest: one would hold the caller back (so none with fewer
  // than three processors), two about keep up with it, three do (more gain
  // next to nothing).
  // Only the processors that are idle now count: on a busy machine a worker
  // waits for a processor, and the caller for the worker, which costs more
  // than the decode it saves.
  const unsigned cpus = spareCpusNow();
  return {cpus < 3 ? 0u : std::min(cpus - 1, 3u), false};
}

unsigned spareCpusNow() { return spareCpus(usableCpus(), onlineCpus(), loadLine().c_str()); }

unsigned spareCpus(unsigned usable, unsigned online, const char* loadavg) {
  double a1, a5, a15;
  unsigned running, tasks;
  if (!loadavg || std::sscanf(loadavg, "%lf %lf %lf %u/%u", &a1, &a5, &a15, &running, &tasks) != 5 || running == 0)
    return usable;
  // (the caller is one of those running)
  const unsigned others = running - 1;
  const unsigned idle = online > others ? online - others : 0;
  return std::min(usable, idle);
}

bool longText(uint64_t bytes) { return bytes >= kLong / 4 * 3; }

ReadAhead::ReadAhead(Reader in, unsigned workers, size_t ask, size_t piece, const ModeParams* mode, PosReader at)
    : in_(std::move(in)),
      at_in_(std::move(at)),
      workers_(std::max(1u, workers)),
      piece_(std::max<size_t>(piece, 1)),
      heldMax_((ask + piece_ - 1) / piece_ + 1),
      mode_(mode),
      wanted_(mode) {}

void ReadAhead::start() {
  if (started_ || ended_) return;
  started_ = true;
  startAt_ = at_;
  // each worker up to four pieces in hand or decoded ahead, besides the
  // caller's; the workers, once they have caught up, are woken when there
  // is room for two pieces each (a wake for every piece costs more than
  // the piece's decode, on a virtual machine above all)
  const size_t count = heldMax_ + 4 * workers_;
  wakeAt_ = 2 * workers_;
  const size_t maxLines = piece_ / kMinRecordLine + 1;
  for (size_t i = 0; i < count; ++i) {
    auto p = std::make_unique<Piece>();
    // (a page in front: a piece read at a place takes the byte before it too)
    p->mem = makePageBuffer(2 * kPage + piece_ + kLinePad);
    p->lines.reserve(maxLines);
    p->recs.resize(maxLines * kMaxRecord + kRecPad);
    free_.push_back(p.get());
    pieces_.push_back(std::move(p));
  }
  try {
    for (unsigned i = 0; i < workers_; ++i) threads_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // fewer threads, or none: then the caller reads for itself
  }
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> l(mu_);
    stop_ = true;
  }
  room_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void ReadAhead::work() {
  for (;;) {
    Piece* p;
    const ModeParams* mode;
    bool startsLine = true;
    {
      std::unique_lock<std::mutex> l(mu_);
      room_.wait(l, [this] { return stop_ || (!alone_ && !free_.empty()); });
      if (stop_) return;
      p = free_.back();
      free_.pop_back();
      mode = mode_;
      if (at_in_ && !readAt(p, l, startsLine)) return;
    }
    if (!at_in_) {
      std::lock_guard<std::mutex> r(readMu_);
      if (atEnd_) {
        release(p);
        return;
      }
      p->seq = seq_++;
      // (the bytes of input offset f lie f bytes into a page, see iobuf.h)
      p->data = p->mem.get() + kPage + pageOffset(at_);
      p->at = at_;
      p->got = in_(p->data, piece_);
      startsLine = afterLf_;
      if (p->got > 0) {
        at_ += static_cast<uint64_t>(p->got);
        afterLf_ = p->data[p->got - 1] == '\n';
      } else {
        atEnd_ = true;
      }
      std::lock_guard<std::mutex> l(mu_);
      busy_.push_back(p);
    }
    p->taken = 0;
    p->next = 0;
    p->lines.clear();
    p->mode = mode;
    if (p->got > 0) {
      std::memset(p->data + p->got, 0, kLinePad);
      if (mode) decodeLines(*p, *mode, startsLine);
    }
    bool wake = false;
    {
      std::lock_guard<std::mutex> l(mu_);
      if (p->stolen) {
        // the caller read it for itself meanwhile
        p->stolen = false;
        free_.push_back(p);
        wake = free_.size() >= wakeAt_;
      } else {
        p->done = true;
      }
    }
    if (wake) room_.notify_all();
    decoded_.notify_one();
  }
}

bool ReadAhead::readAt(Piece* p, std::unique_lock<std::mutex>& l, bool& startsLine) {
  if (atEnd_) {
    free_.push_back(p);
    return false;
  }
  // the place taken in order, the read made outside the lock
  p->seq = seq_++;
  p->at = at_;
  at_ += piece_;
  const bool first = p->at == startAt_;
  startsLine = afterLf_;
  busy_.push_back(p);
  l.unlock();
  p->data = p->mem.get() + kPage + pageOffset(p->at);
  long got;
  if (first) {
    got = at_in_(p->data, piece_, p->at);
  } else {
    // with the byte before the piece: whether the piece starts a line
    got = at_in_(p->data - 1, piece_ + 1, p->at - 1);
    if (got > 0) {
      startsLine = p->data[-1] == '\n';
      --got;
    }
  }
  p->got = got;
  l.lock();
  if (got < static_cast<long>(piece_)) atEnd_ = true;
  return true;
}

void ReadAhead::decodeLines(Piece& p, const ModeParams& m, bool startsLine) {
  const LineDecoder dec(m);
  const uint8_t* b = p.data;
  const size_t len = static_cast<size_t>(p.got), n = m.lineChars;
  size_t i = 0;
  if (!startsLine) {
    const void* lf = std::memchr(b, '\n', len);
    if (!lf) return;
    i = static_cast<size_t>(static_cast<const uint8_t*>(lf) - b) + 1;
  }
  // The records one after the other, each kernel's slack over the next
  // one's place (which the next line's decode then writes): the caller
  // reads them on another core, a cache line at a time.
  uint8_t* rec = p.recs.data();
  const uint8_t* recLast = rec + p.recs.size() - kRecBuf;
  while (i + n < len && rec <= recLast) {
    if (b[i + n] == '\n') {
      // (a line that starts like a header is never taken as a record)
      if (b[i] != '!' && b[i] != '#') {
        Line& l = p.lines.emplace_back();
        l.at = p.at + i;
        l.rec = rec;
        l.ok = dec(b + i, rec, l.payloadCrc);
        rec += m.L;
      }
      i += n + 1;
      continue;
    }
    const void* lf = std::memchr(b + i, '\n', len - i);
    if (!lf) return;
    i = static_cast<size_t>(static_cast<const uint8_t*>(lf) - b) + 1;
  }
}

void ReadAhead::release(Piece* p) {
  bool wake;
  {
    std::lock_guard<std::mutex> l(mu_);
    p->done = false;
    free_.push_back(p);
    wake = free_.size() >= wakeAt_;
  }
  if (wake) room_.notify_all();
}

long ReadAhead::read(uint8_t* buf, size_t n) {
  if (threads_.empty()) {
    if (ended_) return endCode_;
    const long r = in_(buf, n);
    if (r > 0) {
      at_ += static_cast<uint64_t>(r);
      afterLf_ = buf[r - 1] == '\n';
    } else {
      // (the workers never read past the end)
      ended_ = true;
      endCode_ = r;
    }
    return r;
  }
  // As a regular file reads: all that is asked for, short only at the end
  // (or before an error, which the next call gives): the caller's buffer
  // then holds the same bytes at every step as when it reads for itself.
  size_t got = 0;
  while (got < n && !ended_) {
    if (ownLeft_) {
      // a piece the caller reads for itself, straight into place
      const size_t k = std::min(n - got, ownLeft_);
      const long r = at_in_(buf + got, k, ownAt_);
      if (r < 0) {
        ended_ = true;
        endCode_ = r;
        break;
      }
      got += static_cast<size_t>(r);
      ownAt_ += static_cast<uint64_t>(r);
      ownLeft_ -= static_cast<size_t>(r);
      if (static_cast<size_t>(r) < k) {
        ownLeft_ = 0;
        lastPiece_ = true;
      }
      continue;
    }
    Piece* p = held_.empty() ? nullptr : held_.back();
    if (!p || p->taken == static_cast<size_t>(p->got)) {
      p = nextPiece();
      if (!p) {
        if (ownLeft_) continue;
        break;
      }
    }
    const size_t k = std::min(n - got, static_cast<size_t>(p->got) - p->taken);
    std::memcpy(buf + got, p->data + p->taken, k);
    p->taken += k;
    got += k;
  }
  return got ? static_cast<long>(got) : endCode_;
}

ReadAhead::Piece* ReadAhead::nextPiece() {
  if (lastPiece_) {
    // (no piece is read after it)
    ended_ = true;
    endCode_ = 0;
    return nullptr;
  }
  Piece* p;
  {
    std::unique_lock<std::mutex> l(mu_);
    auto it = busy_.end();
    const auto ready = [&] {
      it = std::find_if(busy_.begin(), busy_.end(), [&](const Piece* q) { return q->seq == nextSeq_; });
      return it != busy_.end() && (*it)->done;
    };
    if (alone_ && aloneLeft_ == 0) {
      // a try of the workers again
      alone_ = false;
      lateness_ = 0;
    }
    if (!ready()) {
      if (!alone_) room_.notify_all();
      if (at_in_ && (alone_ || !decoded_.wait_for(l, kPatience, ready)) && (it != busy_.end() || !atEnd_)) {
        // The workers are late (the machine is busy, or they are held up):
        // the caller reads the piece for itself rather than wait for them,
        // and decodes its lines itself. A worker at it gives it up when done.
        if (it != busy_.end()) {
          (*it)->stolen = true;
          ownAt_ = (*it)->at;
          busy_.erase(it);
        } else {
          // (no worker took its place yet: the place is the caller's)
          ownAt_ = at_;
          at_ += piece_;
          ++seq_;
        }
        ownLeft_ = piece_;
        ++nextSeq_;
        ++stolen_;
        if (alone_) {
          --aloneLeft_;
        } else if ((lateness_ += kLate) >= kLateMost) {
          alone_ = true;
          aloneLeft_ = aloneNext_;
          aloneNext_ = std::min(2 * aloneNext_, kAloneMost);
          ++idled_;
        }
        return nullptr;
      }
      decoded_.wait(l, ready);
    }
    p = *it;
    busy_.erase(it);
    if (alone_) {
      // (one the workers had in hand before they were left idle)
      --aloneLeft_;
    } else if (lateness_) {
      --lateness_;
    }
  }
  ++nextSeq_;
  if (p->got <= 0) {
    ended_ = true;
    endCode_ = p->got;
    release(p);
    return nullptr;
  }
  // (a regular file that changed as it was read ends where it first came short)
  if (at_in_ && p->got < static_cast<long>(piece_)) lastPiece_ = true;
  held_.push_back(p);
  // the oldest piece's lines are given up (the caller decodes them itself)
  // rather than keep the workers waiting for room
  while (held_.size() > heldMax_) {
    release(held_.front());
    held_.pop_front();
  }
  return p;
}

const ReadAhead::Line* ReadAhead::find(uint64_t at, const ModeParams& m) {
  while (!held_.empty()) {
    Piece* p = held_.front();
    if (at >= p->at + static_cast<uint64_t>(p->got) && p->taken == static_cast<size_t>(p->got)) {
      held_.pop_front();
      release(p);
      continue;
    }
    if (at < p->at || p->mode != &m) return nullptr;
    while (p->next < p->lines.size() && p->lines[p->next].at < at) ++p->next;
    if (p->next < p->lines.size() && p->lines[p->next].at == at) {
      ++found_;
      return &p->lines[p->next];
    }
    return nullptr;
  }
  return nullptr;
}

}  // namespace ish32
