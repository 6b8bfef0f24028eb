#include "titleorder.h"

namespace ish32 {

void TitleOrder::title(uint64_t number, uint64_t count, std::string_view name, int64_t last) {
  if (!known_) {
    known_ = true;
    name_.assign(name);
    count_ = count;
  } else if (count != count_ || name != name_) {
    return;  // another text's, or damaged
  }
  waiting_ = true;
  wait_ = {static_cast<int64_t>(number), last, -1};
}

void TitleOrder::after(int64_t place) {
  waiting_ = false;
  Mark m = wait_;
  m.after = place;
  // a title line between records out of order, or beside a lost one, says nothing sure
  if (m.before < 0 || m.after != m.before + 1) {
    havePrev_ = false;
    run_ = 0;
    return;
  }
  if (learnt_) {
    check(m);
    return;
  }
  if (havePrev_) {
    // two title lines T apart with the T - 1 records between them in order
    const int64_t d = m.number - prev_.number;
    if (d >= 2 && m.after - prev_.after == d - 1 && m.number % d == 0 && prev_.number % d == 0) {
      run_ = step_ == d ? run_ + 1 : 1;
      step_ = d;
    } else {
      run_ = 0;
    }
  }
  prev_ = m;
  havePrev_ = true;
  if (earlyCount_ < early_.size()) early_[earlyCount_++] = m;
  if (run_ < 2) return;
  learnt_ = true;
  T_ = step_;
  anchorNumber_ = m.number;
  anchorPlace_ = m.after;
  for (unsigned i = 0; i < earlyCount_; ++i) check(early_[i]);
}

void TitleOrder::check(const Mark& m) {
  const int64_t k = m.number - anchorNumber_;
  if (k % T_ != 0) return;
  const int64_t at = anchorPlace_ + k / T_ * (T_ - 1);
  const int64_t off = at - m.after;
  // a damaged number lands anywhere; lines of another block, a whole number of blocks away
  if (off != 0 && off % static_cast<int64_t>(per_) == 0) ++conflicts_;
}

}  // namespace ish32
