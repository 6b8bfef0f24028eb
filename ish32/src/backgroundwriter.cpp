#include "backgroundwriter.h"

namespace ish32 {

BackgroundWriter::BackgroundWriter(std::function<int(const uint8_t*, size_t)> write)
    : write_(std::move(write)), t_([this] { run(); }) {}

BackgroundWriter::~BackgroundWriter() {
  {
    std::unique_lock<std::mutex> l(m_);
    cv_.wait(l, [this] { return !busy_; });
    stop_ = true;
  }
  cv_.notify_all();
  t_.join();
}

void BackgroundWriter::submit(const uint8_t* p, size_t n) {
  {
    std::unique_lock<std::mutex> l(m_);
    cv_.wait(l, [this] { return !busy_; });
    if (err_ || n == 0) return;
    p_ = p;
    n_ = n;
    busy_ = true;
  }
  cv_.notify_all();
}

int BackgroundWriter::wait() {
  std::unique_lock<std::mutex> l(m_);
  cv_.wait(l, [this] { return !busy_; });
  return err_;
}

int BackgroundWriter::failed() {
  std::lock_guard<std::mutex> l(m_);
  return err_;
}

void BackgroundWriter::run() {
  std::unique_lock<std::mutex> l(m_);
  for (;;) {
    cv_.wait(l, [this] { return busy_ || stop_; });
    if (!busy_) return;
    const uint8_t* p = p_;
    const size_t n = n_;
    l.unlock();
    const int e = write_(p, n);
    l.lock();
    if (e && !err_) err_ = e;
    busy_ = false;
    cv_.notify_all();
  }
}

}  // namespace ish32
