#include "blocks.h"

#include <cstring>

namespace ish32 {

namespace {
constexpr unsigned kMaxN = 71;        // the largest check square (shift-jis)
constexpr uint8_t kMade = 0xFF;       // a row made from the sums, not taken from a record
}  // namespace

// Rows 1..n of the square (row n: V), columns 0..n-1, and Diag[1..n-1].
struct BlockAssembler::Square {
  uint8_t r[kMaxN + 1][kMaxN];
  uint8_t d[kMaxN];
};

BlockAssembler::BlockAssembler(const ModeParams& m) : m_(m), pay_(m.n * m.P), sums_(m) {}

void BlockAssembler::start(unsigned dataRows) {
  rows_ = dataRows;
  filled_ = others_ = repaired_ = 0;
  checkedAt_ = ~0u;
  agreed_ = false;
  held_.fill(0);
  placed_.fill(false);
  sums_.reset();
}

bool BlockAssembler::same(unsigned sl, const uint8_t* rec) const {
  const unsigned n = m_.n, P = m_.P;
  if (sl == n + 1) {
    if (std::memcmp(drec_.data(), rec, n) == 0) return true;
  } else if (nums_[sl] == rec[0] && std::memcmp(&pay_[(sl - 1) * P], rec + 1, P) == 0) {
    return true;
  }
  for (unsigned i = 0; i < others_; ++i)
    if (other_[i].slot == sl && std::memcmp(other_[i].rec.data(), rec, n) == 0) return true;
  return false;
}

BlockAssembler::Put BlockAssembler::putMore(unsigned sl, const uint8_t* rec, int payloadCrc, From from) {
  const bool pushed = from == From::Pushed;
  // rows that agree with V and D need nothing more
  if (agreed_) return Put::Same;
  if (same(sl, rec)) {
    placed_[sl] = placed_[sl] || !pushed;
    return Put::Same;
  }
  if (held_[sl] == kPerPlace || others_ == kOthers) return Put::NoRoom;
  Other& o = other_[others_++];
  o.slot = static_cast<uint8_t>(sl);
  o.from = from;
  o.piece = payloadCrc;
  std::memcpy(o.rec.data(), rec, m_.n);
  ++held_[sl];
  placed_[sl] = placed_[sl] || !pushed;
  return Put::Another;
}

bool BlockAssembler::fastCheck() const { return complete() && sums_.agrees(drec_.data(), rows_); }

bool BlockAssembler::settle() {
  checkedAt_ = taken();
  repaired_ = 0;
  agreed_ = fastCheck() || solve(false);
  return agreed_;
}

bool BlockAssembler::finish(unsigned& repaired) {
  if (!(agreed_ && checkedAt_ == taken())) {
    checkedAt_ = taken();
    repaired_ = 0;
    agreed_ = fastCheck() || solve(true);
  }
  repaired = repaired_;
  return agreed_;
}

// What one choice of records gives: the rows it leaves unknown made from
// the sums, then what is left of V and D to check them.
BlockAssembler::Verdict BlockAssembler::evaluate(const unsigned* choice, Square& sq, unsigned* source) const {
  const unsigned n = m_.n, rows = rows_;
  unsigned unknown[2], u = 0;
  for (unsigned s = 1; s <= rows; ++s) {
    if (choice[s] < held_[s]) continue;
    if (u == 2) return Verdict::Invalid;
    unknown[u++] = s;
    source[s] = kMade;
  }
  for (unsigned s = rows + 1; s < n; ++s) {
    std::memset(sq.r[s], 0, n);
    sq.r[s][0] = static_cast<uint8_t>(s);
  }
  const bool hasV = choice[n] < held_[n];
  const bool hasD = choice[n + 1] < held_[n + 1];
  if (!hasV) {
    if (u == 2) return Verdict::Invalid;
    unknown[u++] = n;
  }
  if (u == 2 && !hasD) return Verdict::Invalid;

  auto columnRest = [&](unsigned e, unsigned c) {
    unsigned sum = 0;
    for (unsigned s = 1; s <= n; ++s)
      if (s != e) sum += sq.r[s][c];
    return static_cast<uint8_t>(-sum);
  };
  // Diag[1..n-1] as sent; the hidden Diag[n] from the sum of all diagonals
  uint8_t diag[kMaxN + 1];
  if (hasD) {
    unsigned sum = 0;
    for (unsigned k = 1; k < n; ++k) sum += diag[k] = sq.d[k];
    diag[n] = static_cast<uint8_t>(m_.H - sum);
  }
  for (unsigned i = 0; i < u; ++i) sq.r[unknown[i]][0] = static_cast<uint8_t>(unknown[i]);
  if (u == 1) {
    const unsigned e = unknown[0];
    for (unsigned c = 1; c < n; ++c) sq.r[e][c] = columnRest(e, c);
  } else if (u == 2) {
    // each diagonal through row e1 meets row e2 once: the steps visit every column (n prime)
    const unsigned e1 = unknown[0], e2 = unknown[1];
    unsigned x = 0;
    for (unsigned step = 0; step + 1 < n; ++step) {
      const unsigned k = ((x + n - e1 + 1) % n) + 1;
      const unsigned x2 = (x + e2 - e1) % n;
      unsigned d = diag[k];
      for (unsigned s = 1; s <= n; ++s)
        if (s != e2) d += sq.r[s][(k + s - 2) % n];
      sq.r[e2][x2] = static_cast<uint8_t>(-d);
      sq.r[e1][x2] = columnRest(e1, x2);
      x = x2;
    }
    return Verdict::Unchecked;
  }
  if (u == 1 && !hasD) return Verdict::Unchecked;

  // What the rows leave of the column sums (u == 0) and of the diagonal sums.
  uint8_t sc[kMaxN] = {}, sd[kMaxN + 1] = {};
  bool columns = false, diagonals = false;
  if (u == 0)
    for (unsigned c = 1; c < n; ++c) {
      unsigned sum = 0;
      for (unsigned s = 1; s <= n; ++s) sum += sq.r[s][c];
      sc[c] = static_cast<uint8_t>(sum);
      columns = columns || sc[c];
    }
  if (hasD)
    for (unsigned k = 1; k <= n; ++k) {
      unsigned sum = diag[k];
      for (unsigned s = 1; s <= n; ++s) sum += sq.r[s][(k + s - 2) % n];
      sd[k] = static_cast<uint8_t>(sum);
      diagonals = diagonals || sd[k];
    }
  if (!columns && !diagonals) return Verdict::Agrees;
  // D disagrees with the row made from V; or V disagrees and nothing says where.
  if (u == 1 || !hasD) return Verdict::Failed;
  // V agrees and D does not, which one wrong row cannot do. A D that came
  // away from where the text was is a stray, as if D were lost; one that
  // came in order says rows and V that agree may be another block's.
  if (!columns) {
    const unsigned d = source[n + 1];
    return (d == 0 ? from0_[n + 1] : other_[d - 1].from) != From::Order ? Verdict::Agrees : Verdict::Failed;
  }
  // One wrong row e, wrong by E, leaves E in the columns and E shifted by e
  // in the diagonals (its number byte is right: E[0] = 0). No other row
  // gives the same shift, and two or more wrong rows give none but by chance.
  for (unsigned e = 1; e <= n; ++e) {
    if (e > rows && e < n) continue;  // the zero rows of a short block are known
    bool shifted = true;
    for (unsigned k = 1; k <= n && shifted; ++k) shifted = sd[k] == sc[(k + e - 2) % n];
    if (!shifted) continue;
    for (unsigned c = 1; c < n; ++c) sq.r[e][c] = static_cast<uint8_t>(sq.r[e][c] - sc[c]);
    if (e <= rows) source[e] = sourceOf(e, sq.r[e]);
    return Verdict::Agrees;
  }
  return Verdict::Failed;
}

unsigned BlockAssembler::sourceOf(unsigned s, const uint8_t* row) const {
  if (nums_[s] == row[0] && std::memcmp(&pay_[(s - 1) * m_.P], row + 1, m_.P) == 0) return 0;
  for (unsigned i = 0; i < others_; ++i)
    if (other_[i].slot == s && std::memcmp(other_[i].rec.data(), row, m_.n) == 0) return 1 + i;
  return kMade;
}

void BlockAssembler::keep(const Square& sq, const unsigned* source) {
  const unsigned P = m_.P;
  repaired_ = 0;
  for (unsigned s = 1; s <= rows_; ++s) {
    std::memcpy(&pay_[(s - 1) * P], &sq.r[s][1], P);
    nums_[s] = static_cast<uint8_t>(s);
    if (source[s] == 0) continue;  // the first record of the place
    piece_[s] = source[s] == kMade ? -1 : other_[source[s] - 1].piece;
    // A row made anew, or another record taken than the first placed here,
    // is mended; one that came later than a record only pushed here is not.
    unsigned first = from0_[s] == From::Pushed ? kMade : 0;
    for (unsigned i = 0; i < others_ && first == kMade; ++i)
      if (other_[i].slot == s && other_[i].from != From::Pushed) first = 1 + i;
    if (source[s] == kMade || source[s] != first) ++repaired_;
  }
}

bool BlockAssembler::solve(bool last) {
  const unsigned n = m_.n, P = m_.P;
  // The places that matter (data rows, V, D) and the records of each: the
  // first, then the others in the order they came (1 + their index); a
  // place of pushed records alone may also go without them.
  unsigned slots[kMaxN + 2], count = 0;
  for (unsigned s = 1; s <= rows_; ++s) slots[count++] = s;
  slots[count++] = n;
  slots[count++] = n + 1;
  uint8_t cand[kMaxN + 2][kPerPlace];
  unsigned options[kMaxN + 2];
  unsigned tries = 1;
  for (unsigned i = 0; i < count; ++i) {
    const unsigned sl = slots[i];
    unsigned k = 0;
    if (held_[sl]) cand[sl][k++] = 0;
    for (unsigned j = 0; j < others_; ++j)
      if (other_[j].slot == sl) cand[sl][k++] = static_cast<uint8_t>(1 + j);
    options[sl] = held_[sl] == 0 ? 1 : held_[sl] + (placed_[sl] ? 0 : 1);
    tries *= options[sl];
    if (tries > kTries) return false;
  }
  auto load = [&](Square& sq, unsigned sl, unsigned which) {
    const uint8_t* rec = which == 0 ? nullptr : other_[which - 1].rec.data();
    if (sl == n + 1) {
      std::memcpy(sq.d, rec ? rec : drec_.data(), n);
    } else if (rec) {
      std::memcpy(sq.r[sl], rec, n);
    } else {
      sq.r[sl][0] = nums_[sl];
      std::memcpy(&sq.r[sl][1], &pay_[(sl - 1) * P], P);
    }
  };
  Square base;
  for (unsigned i = 0; i < count; ++i)
    if (held_[slots[i]]) load(base, slots[i], 0);

  unsigned unchecked = 0, uncheckedAt = 0;
  unsigned choice[kMaxN + 2], source[kMaxN + 2];
  Square sq;
  auto attempt = [&](unsigned t) {
    sq = base;
    for (unsigned i = 0, rest = t; i < count; ++i) {
      const unsigned sl = slots[i];
      choice[sl] = rest % options[sl];
      rest /= options[sl];
      source[sl] = 0;
      if (choice[sl] < held_[sl] && choice[sl] > 0) {
        load(sq, sl, cand[sl][choice[sl]]);
        source[sl] = cand[sl][choice[sl]];
      }
    }
    return evaluate(choice, sq, source);
  };
  for (unsigned t = 0; t < tries; ++t) {
    const Verdict v = attempt(t);
    if (v == Verdict::Agrees) {
      keep(sq, source);
      return true;
    }
    if (v == Verdict::Unchecked && unchecked++ == 0) uncheckedAt = t;
  }
  // Nothing agrees, and nothing is left to check: only a single way of
  // filling the block is taken, never a guess between records.
  if (!last || unchecked != 1) return false;
  attempt(uncheckedAt);
  keep(sq, source);
  return true;
}

}  // namespace ish32
