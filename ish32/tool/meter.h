// The one-line progress meter on a terminal: percent, speed, time left.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "messages.h"

namespace ish32tool {

// The meter's text (no line end), at most `width` bytes: the label, then
// "42%  12.3 MB/s  0:03 left", or without a total the bytes so far and
// the speed.
std::string meterText(const std::string& label, uint64_t done, uint64_t total, double seconds, Lang lang,
                      size_t width);

class ProgressMeter {
 public:
  using Clock = std::chrono::steady_clock;

  // enabled: standard error is a terminal and the meter is wanted;
  // immediate: no wait before it shows.
  ProgressMeter(int fd, bool enabled, bool immediate, Lang lang) : fd_(fd), enabled_(enabled),
                                                                   immediate_(immediate), lang_(lang) {}

  void begin(const std::string& label);
  void update(uint64_t done, uint64_t total);
  // Takes the line away for other output; the next update draws it again.
  void clear();
  // The job is over: a meter that showed gets its last state and a line end.
  void end();
  bool shown() const { return shown_; }
  bool enabled() const { return enabled_; }

  // Jobs shorter than this never show a meter.
  static constexpr std::chrono::milliseconds kDelay{500};

 private:
  void draw();

  int fd_;
  bool enabled_, immediate_;
  Lang lang_;
  std::string label_;
  Clock::time_point start_{}, lastDraw_{};
  uint64_t done_ = 0, total_ = 0;
  bool shown_ = false, onLine_ = false, active_ = false;
};

}  // namespace ish32tool
