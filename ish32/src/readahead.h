// The input read ahead on a thread of its own, its record lines decoded there
// as well: the scanner then finds the clean lines of a text done already.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "codec.h"
#include "coding.h"
#include "coding_kernels.h"
#include "iobuf.h"
#include "records.h"

namespace ish32 {

// Whether, and on how many threads, an input is read and decoded ahead.
struct ReadAheadPlan {
  unsigned workers = 0;  // 0: never, the caller reads for itself
  // From the start; else once a long text begins (see longText()).
  bool atOnce = false;
};
// The plan for an input of `total` bytes (0: not known).
ReadAheadPlan readAheadFor(uint64_t total);
// Whether a text for `bytes` file bytes is worth the threads.
bool longText(uint64_t bytes);
// Of `usable` processors (of `online`), those no other task is running on
// now, by the line of /proc/loadavg ("0.50 0.40 0.30 RUNNING/TASKS LAST");
// `usable` when the line cannot be read.
unsigned spareCpus(unsigned usable, unsigned online, const char* loadavg);
// The same for this process now.
unsigned spareCpusNow();

// Reads the input in pieces, a few pieces ahead of the caller, on worker
// threads, and decodes in each piece the lines that stand after a line feed
// and are exactly a record line of the wanted mode and a line feed: the mode
// the caller last asked for when the piece was read. With a reader of any
// place (PosReader) the workers read their pieces side by side; else one
// after the other (the reader is called by one worker at a time, in order).
// The pieces are decoded side by side. The caller takes the bytes in order
// through read() and the decoded lines through find().
class ReadAhead {
 public:
  // Small enough that a piece, its decoded lines and what the worker
  // touches besides stay in its core's cache.
  static constexpr size_t kPiece = 64 << 10;
  // piece: the bytes read at a time (tests make it small, to have many);
  // ask: the most the caller asks for at a time (the pieces it takes at a
  // time are kept for find()).
  // mode: the one to decode for until want() names another (null: none).
  // Until start() the caller's reads go straight to the input.
  // at: the same input read at any place, or null (what the caller read
  // before start() is read through in).
  ReadAhead(Reader in, unsigned workers, size_t ask, size_t piece = kPiece, const ModeParams* mode = nullptr,
            PosReader at = {});
  ~ReadAhead();  // stops the workers (after the reads in hand)
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Starts the workers at the place the caller has read to (once; not
  // after the end of the input).
  void start();

  // As the input's reader: the next n bytes (fewer only at the end of the
  // input or before an error), 0 at the end, -errno on a read error.
  long read(uint8_t* buf, size_t n);
  // The mode whose lines the pieces read from now on are decoded for.
  void want(const ModeParams& m) {
    if (&m == wanted_) return;
    wanted_ = &m;
    std::lock_guard<std::mutex> l(mu_);
    mode_ = &m;
  }

  struct Line {
    uint64_t at;  // the input offset of the line's first character
    uint16_t payloadCrc;
    bool ok;
    const uint8_t* rec;  // the record, and kRecBuf bytes readable
  };
  // The line decoded at input offset `at` for mode m, if there is one. The
  // offsets asked for only grow; the line stays valid until the next call
  // of find() or read().
  const Line* find(uint64_t at, const ModeParams& m);
  // Lines find() gave.
  uint64_t found() const { return found_; }
  // Pieces the caller read for itself, the workers being late or left idle.
  uint64_t readByCaller() const { return stolen_; }
  // Times the caller left the workers idle, they being late again and again.
  uint64_t idled() const { return idled_; }
  // How long the caller waits for a piece the workers have not decoded
  // yet before it reads the piece itself (with a reader of any place).
  static constexpr std::chrono::microseconds kPatience{250};
  // Once the workers are late this often (each late piece counts kLate, each
  // piece in time takes one off), the caller reads on alone for a stretch of
  // pieces, twice as long each time, then gives the workers a try again: on a
  // busy machine every wait for them costs more than the piece's decode.
  static constexpr unsigned kLate = 4, kLateMost = 3 * kLate;
  static constexpr uint64_t kAloneFirst = 64, kAloneMost = 4096;

 private:
  // (the caller's fields and the workers' on cache lines of their own: a
  // line both write to would go to and fro between their cores)
  struct alignas(64) Piece {
    PageBuffer mem;
    uint8_t* data = nullptr;
    uint64_t seq = 0;  // the pieces' order in the input
    uint64_t at = 0;   // input offset of data[0]
    long got = 0;      // bytes read, 0 at the end, -errno
    bool done = false;  // decoded (under mu_)
    bool stolen = false;  // read by the caller meanwhile: the worker frees it (under mu_)
    const ModeParams* mode = nullptr;
    std::vector<Line> lines;
    std::vector<uint8_t> recs;
    // the caller's
    alignas(64) size_t taken = 0;  // bytes handed to the caller
    size_t next = 0;               // the first line find() may still give
  };
  void work();
  // A free piece read by a worker with the reader of any place (under mu_
  // on entry and on return); false: the input ended before it.
  bool readAt(Piece* p, std::unique_lock<std::mutex>& l, bool& startsLine);
  // The next piece in order, decoded; null at the end or on an error.
  Piece* nextPiece();
  static void decodeLines(Piece& p, const ModeParams& m, bool startsLine);
  void release(Piece* p);

  Reader in_;
  PosReader at_in_;
  const unsigned workers_;
  const size_t piece_;
  const size_t heldMax_;  // pieces the caller keeps, at most
  size_t wakeAt_ = 1;  // free pieces that wake the workers
  bool started_ = false;
  alignas(64) std::mutex mu_;
  std::condition_variable room_;  // a piece free, or stop
  std::condition_variable decoded_;  // a piece decoded
  // under mu_
  std::vector<Piece*> free_;
  std::vector<Piece*> busy_;  // being read or decoded, or decoded and not yet taken
  const ModeParams* mode_ = nullptr;
  bool stop_ = false;
  bool alone_ = false;  // the caller reads every piece for itself, the workers wait
  // under readMu_ once started (under mu_ with at_in_): the reading
  alignas(64) std::mutex readMu_;
  uint64_t seq_ = 0, at_ = 0;
  bool afterLf_ = true;  // the byte before the next piece ends a line
  bool atEnd_ = false;
  uint64_t startAt_ = 0;  // where the workers began
  // the caller's
  alignas(64) std::deque<Piece*> held_;  // handed over (the last perhaps in part), oldest first
  uint64_t nextSeq_ = 0;
  bool ended_ = false;
  bool lastPiece_ = false;  // a piece read at a place came short: the input ends after it
  // the rest of a piece the caller reads for itself (with at_in_)
  uint64_t ownAt_ = 0;
  size_t ownLeft_ = 0;
  uint64_t stolen_ = 0;
  unsigned lateness_ = 0;
  uint64_t aloneLeft_ = 0;  // pieces the caller still reads alone
  uint64_t aloneNext_ = kAloneFirst;
  uint64_t idled_ = 0;
  long endCode_ = 0;
  const ModeParams* wanted_ = nullptr;
  uint64_t found_ = 0;
  std::vector<std::unique_ptr<Piece>> pieces_;
  std::vector<std::thread> threads_;  // last: they start when the rest is ready
};

}  // namespace ish32
