/*
 * Formats and draws a one-line progress meter that is rewritten in place on a terminal. A caller
 * runs begin, then update as often as it likes, and end; clear may come between to make way for
 * other output. update stores the figures on each call but limits how often they are drawn, and
 * end draws the stored state once more if the meter ever showed.
 */
#include "meter.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "ansi.h"

namespace ish32tool {

namespace {

std::string megabytes(double bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f MB", bytes / 1e6);
  return buf;
}

std::string clockText(double seconds) {
  // Rounds to the nearest second before splitting, so 59.6 becomes 60 and prints as 1:00, and 3725
  // prints as 1:02:05.
  const long s = long(seconds + 0.5);
  char buf[32];
  if (s >= 3600) std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

size_t terminalWidth(int fd) {
  struct winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col >= 20) return ws.ws_col;
  return 80;
}

void writeAll(int fd, const std::string& s) {
  for (size_t at = 0; at < s.size();) {
    const ssize_t n = ::write(fd, s.data() + at, s.size() - at);
    if (n <= 0) return;  // a meter that cannot be drawn is no reason to fail the job
    at += size_t(n);
  }
}

}  // namespace

std::string meterText(const std::string& label, uint64_t done, uint64_t total, double seconds, Lang lang,
                      size_t width) {
  const double rate = seconds > 0 ? double(done) / seconds : 0;
  std::string figures;
  if (total > 0) {
    char pct[16];
    std::snprintf(pct, sizeof pct, "%3d%%", int(done >= total ? 100 : done * 100 / total));
    figures = pct;
    figures += "  " + megabytes(rate) + "/s";
    if (rate > 0 && done < total) {
      const std::string left = clockText(double(total - done) / rate);
      const std::string word = forTerminal(text(Msg::MeterLeft, lang));
      figures += "  " + (lang == Lang::Japanese ? word + " " + left : left + " " + word);
    }
  } else {
    figures = megabytes(double(done)) + "  " + megabytes(rate) + "/s";
  }
  // The label gives way when the line is narrow; the figures never do.
  std::string head = "ish32: ";
  // Three bytes are held back: two blanks before the figures and one spare. With width 79 and 26
  // bytes of figures, the label gets 79 - 7 - 26 - 3 = 43.
  const size_t room = width > head.size() + figures.size() + 3 ? width - head.size() - figures.size() - 3 : 0;
  std::string name(ish32::cutToBytes(label, room, ish32::localeCharset()));
  if (name.size() < label.size() && name.size() >= 3) name = name.substr(0, name.size() - 3) + "...";
  return head + name + "  " + figures;
}

void ProgressMeter::begin(const std::string& label) {
  label_ = label;
  start_ = Clock::now();
  lastDraw_ = {};
  done_ = total_ = 0;
  shown_ = onLine_ = false;
  active_ = true;
}

void ProgressMeter::update(uint64_t done, uint64_t total) {
  done_ = done;
  total_ = total;
  if (!enabled_ || !active_) return;
  const Clock::time_point now = Clock::now();
  if (!immediate_ && now - start_ < kDelay) return;
  // The 100 ms limit holds only while a line stands, so the first update after clear() redraws at
  // once.
  if (onLine_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  draw();
}

void ProgressMeter::draw() {
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  const size_t width = terminalWidth(fd_);
  // One column is left free so that the line does not wrap, which would defeat the return to its
  // start. The closing escape wipes what a longer earlier line left behind.
  writeAll(fd_, "\r" + meterText(label_, done_, total_, seconds, lang_, width - 1) + "\x1b[K");
  shown_ = onLine_ = true;
}

void ProgressMeter::clear() {
  if (onLine_) writeAll(fd_, "\r\x1b[K");
  // shown_ stays set, so end() still draws the final state after a clear.
  onLine_ = false;
}

void ProgressMeter::end() {
  if (shown_) {
    draw();
    writeAll(fd_, "\n");
  }
  // shown() is false from here on; a caller that needs the answer must ask before end().
  shown_ = onLine_ = active_ = false;
}

}  // namespace ish32tool
