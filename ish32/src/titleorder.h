// The order of a text's blocks as its title lines tell it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ish32 {

// Title lines "--- NAME (k/COUNT) ---" stand every T lines, and k counts the
// lines of the text: so k tells where in the text's order of records the
// record after the title line stands. Records are placed by their numbers,
// which say nothing of their block: two whole blocks swapped, or a run of
// lines copied over others, place as well as the text in order, and their
// V and D records agree. The title lines that came with those lines tell.
//
// Nothing is taken from one title line alone (a damaged one may show any
// number): the way numbers turn into places is learnt from three title
// lines in a row whose numbers and records agree with each other, and a
// place is called wrong only when two title lines, each with its records
// before and after it in order, put them a whole number of blocks away from
// where they were placed. Title lines of another name or count, of another
// form, or lost do no harm: they are not looked at, or there are fewer to go by.
class TitleOrder {
 public:
  // per: the places of a full block (its data records, V and D).
  explicit TitleOrder(unsigned per) : per_(per) {}
  // A title line, read after the record placed at `last` (-1: none, or it was not placed).
  void title(uint64_t number, uint64_t count, std::string_view name, int64_t last);
  // The record after a title line was placed at `place` (-1: it was not).
  // True when the title lines now say the blocks are out of order.
  bool placed(int64_t place) {
    if (!waiting_) return false;
    after(place);
    return conflict();
  }
  // Two title lines put their records elsewhere than the records were placed.
  bool conflict() const { return conflicts_ >= 2; }

 private:
  struct Mark {
    int64_t number, before, after;
  };
  void after(int64_t place);
  void check(const Mark& m);

  const unsigned per_;
  bool known_ = false;  // the name and count of the text's title lines
  std::string name_;
  uint64_t count_ = 0;
  bool waiting_ = false;
  Mark wait_{};
  bool havePrev_ = false;
  Mark prev_{};
  int64_t step_ = 0;  // T agreed by the last pair of title lines
  unsigned run_ = 0;  // pairs in a row that agreed on it
  bool learnt_ = false;
  int64_t T_ = 0, anchorNumber_ = 0, anchorPlace_ = 0;
  // title lines before it was learnt, checked then
  std::array<Mark, 16> early_{};
  unsigned earlyCount_ = 0;
  unsigned conflicts_ = 0;
};

}  // namespace ish32
