#include "volumes.h"

#include <algorithm>

namespace ish32 {

uint64_t titleLineCount(uint64_t size, unsigned P, unsigned T, unsigned extra) {
  const uint64_t D = (size + 2 + P - 1) / P;
  const uint64_t B = (D + P - 1) / P;
  const uint64_t X = D + 2 * B + 4 + extra;
  if (T == 0) return X + 1;
  if (T >= 2) return X + X / (T - 1) + 1;
  // every line followed by a title line: the opening lines, then pairs
  return 1 + extra + 2 * (X - 1 - extra);
}

namespace {

// The count the classic weighs k blocks a volume by: that of a file of
// k (P² + 2) bytes with the second title line (not the k P² - 2 bytes the
// volume holds; the vectors' sets follow it).
uint64_t weighedCount(uint64_t k, unsigned P, unsigned T) {
  return titleLineCount(k * (uint64_t{P} * P + 2), P, T, 1);
}

}  // namespace

unsigned fewestVolumeLines(Coding c, unsigned T) {
  const unsigned L = recordLengthOf(c);
  return static_cast<unsigned>(std::max<uint64_t>({81, L, weighedCount(1, L - 3, T)}));
}

std::optional<VolumeCut> cutVolumes(uint64_t size, Coding c, unsigned T, unsigned lines) {
  const unsigned L = recordLengthOf(c), P = L - 3;
  if (lines <= 80 || titleLineCount(size, P, T) <= lines) return VolumeCut{};
  // the most blocks, from lines / L down, whose count stays within lines
  // (the count grows with k: the first from the top is found by halving)
  uint64_t lo = 0, hi = lines / L;
  while (lo < hi) {
    const uint64_t mid = hi - (hi - lo) / 2;
    if (weighedCount(mid, P, T) <= lines) lo = mid;
    else hi = mid - 1;
  }
  if (lo == 0) return std::nullopt;
  VolumeCut cut;
  cut.volumeBytes = lo * P * P - 2;
  if (cut.volumeBytes >= size) return VolumeCut{};  // cannot happen: the text would have fitted
  const uint64_t count = (size + cut.volumeBytes - 1) / cut.volumeBytes;
  cut.count = static_cast<unsigned>(std::min<uint64_t>(count, kMostVolumes + 1));
  return cut;
}

uint64_t volumeLineCount(uint64_t size, const VolumeCut& cut, Coding c, unsigned T, unsigned v) {
  const uint64_t from = uint64_t{v - 1} * cut.volumeBytes;
  const uint64_t bytes = v < cut.count ? cut.volumeBytes : size - from;
  return titleLineCount(bytes, recordLengthOf(c) - 3, T, 1);
}

}  // namespace ish32
