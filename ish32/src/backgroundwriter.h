// Full output buffers written by a thread of its own while the caller fills
// the next one: the copy into the file system overlaps the coding.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace ish32 {

class BackgroundWriter {
 public:
  // write: takes all n bytes, returns 0 or an errno value. It is called on
  // the writer's thread, one call at a time, in the order of submit().
  explicit BackgroundWriter(std::function<int(const uint8_t*, size_t)> write);
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Waits for the piece before, then hands this one over; the bytes must
  // stay as they are until the next submit() or wait(). Nothing is written
  // after an error.
  void submit(const uint8_t* p, size_t n);
  // Waits until what was handed over is written; the first error, or 0.
  int wait();
  // The first error of the pieces written so far, without waiting.
  int failed();

 private:
  void run();

  std::function<int(const uint8_t*, size_t)> write_;
  std::mutex m_;
  std::condition_variable cv_;
  const uint8_t* p_ = nullptr;
  size_t n_ = 0;
  bool busy_ = false, stop_ = false;
  int err_ = 0;
  std::thread t_;
};

}  // namespace ish32
