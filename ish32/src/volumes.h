// How a file is cut into the volumes of a set, as the classic converter cuts
// it: arithmetic only, so that the tool checks its option by it too.
#pragma once

#include <cstdint>
#include <optional>

#include "codec.h"

namespace ish32 {

// Record length of a coding (header byte 6): 63 jis7, 69 jis8, 73 shift-jis,
// 69 non-kana; its data records carry L - 3 bytes each, and a block as many records.
constexpr unsigned recordLengthOf(Coding c) {
  return c == Coding::Jis7 ? 63 : c == Coding::ShiftJis ? 73 : 69;
}

// Sets of more volumes cannot be numbered (header byte 1).
constexpr unsigned kMostVolumes = 255;

// The line count the opening title line shows for a text of `size` bytes,
// as the classic converter estimates it (for interval 1, which it cannot do,
// the true count); `extra` lines besides the records and the title lines (a
// volume's second title line).
uint64_t titleLineCount(uint64_t size, unsigned P, unsigned interval, unsigned extra = 0);

struct VolumeCut {
  uint64_t volumeBytes = 0;  // file bytes of each volume but the last; 0 for a single text
  unsigned count = 1;
};

// The cut of a file of `size` bytes for at most `lines` lines a volume
// (interval: of the title lines). A text that fits stays one. nullopt when
// not even one block fits a volume (lines < fewestVolumeLines); count may
// pass kMostVolumes, which the caller refuses.
std::optional<VolumeCut> cutVolumes(uint64_t size, Coding c, unsigned interval, unsigned lines);

// The fewest lines a volume may be given: above 80, as the classic asks, and
// room for one whole block (the classic writes nonsense with less).
unsigned fewestVolumeLines(Coding c, unsigned interval);

// Lines of volume v (1-based) of a cut, as its second title line counts them.
uint64_t volumeLineCount(uint64_t size, const VolumeCut& cut, Coding c, unsigned interval, unsigned v);

}  // namespace ish32
