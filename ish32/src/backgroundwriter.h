// Work done on a thread of its own while the caller goes on: full output
// buffers written while the next is filled, the next block of an input read
// while the one before is coded.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace ish32 {

// A thread that runs one job at a time, in the order they are handed over.
class Worker {
 public:
  Worker();
  ~Worker();  // after the job in hand
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Waits for the job before, then hands this one over.
  void run(std::function<void()> job);
  // Waits until the job in hand is done (what it did is then seen here).
  void wait();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::function<void()> job_;
  bool busy_ = false, stop_ = false;
  std::thread t_;
};

class BackgroundWriter {
 public:
  // write: takes all n bytes, returns 0 or an errno value. It is called on
  // the writer's thread, one call at a time, in the order of submit().
  explicit BackgroundWriter(std::function<int(const uint8_t*, size_t)> write) : write_(std::move(write)) {}

  // Waits for the piece before, then hands this one over; the bytes must
  // stay as they are until the next submit() or wait(). Nothing is written
  // after an error.
  void submit(const uint8_t* p, size_t n);
  // Waits until what was handed over is written; the first error, or 0.
  int wait() {
    worker_.wait();
    return err_;
  }
  // The first error of the pieces written so far, without waiting.
  int failed() const { return err_; }

 private:
  std::function<int(const uint8_t*, size_t)> write_;
  std::atomic<int> err_{0};
  Worker worker_;  // last: it stops before the rest goes
};

}  // namespace ish32
