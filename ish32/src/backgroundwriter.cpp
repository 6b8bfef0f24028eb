/*
 * Runs one job at a time on a lasting thread; busy_, guarded by m_, marks the slot taken from
 * run() until the job returns.
 */
#include "backgroundwriter.h"

namespace ish32 {

Worker::Worker()
    : t_([this] {
        std::unique_lock<std::mutex> l(m_);
        for (;;) {
          cv_.wait(l, [this] { return busy_ || stop_; });
          if (!busy_) return;
          // Unlocked so callers need not block on m_ during the job; busy_ still keeps job_ from
          // being replaced.
          l.unlock();
          job_();
          l.lock();
          busy_ = false;
          cv_.notify_all();
        }
      }) {}

Worker::~Worker() {
  {
    std::unique_lock<std::mutex> l(m_);
    cv_.wait(l, [this] { return !busy_; });
    stop_ = true;
  }
  cv_.notify_all();
  t_.join();
}

void Worker::run(std::function<void()> job) {
  {
    std::unique_lock<std::mutex> l(m_);
    cv_.wait(l, [this] { return !busy_; });
    job_ = std::move(job);
    busy_ = true;
  }
  cv_.notify_all();
}

void Worker::wait() {
  std::unique_lock<std::mutex> l(m_);
  cv_.wait(l, [this] { return !busy_; });
}

void BackgroundWriter::submit(const uint8_t* p, size_t n) {
  // Waiting first settles err_, so after a failure no later piece is queued.
  worker_.wait();
  if (err_ || n == 0) return;
  worker_.run([this, p, n] {
    if (const int e = write_(p, n)) err_ = e;
  });
}

}  // namespace ish32
