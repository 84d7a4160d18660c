/*
 * A producer thread fills a fixed pool of buffers from the source, and Read drains them on the
 * caller's thread. Buffers move through two queues under one mutex: empty_ holds free buffers and
 * full_ holds filled ones in order. Read takes its buffer into current_ and returns it to empty_
 * once used up. One condition variable signals every change to the queues or the flags.
 */
#include "sheetload/core/readahead.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::size_t kBuffer = 1 << 20;
constexpr std::size_t kBuffers = 4;
}  // namespace

ReadAhead::ReadAhead(std::function<long long(char*, std::size_t)> source)
    : source_(std::move(source)) {
  // Four buffers of 1 << 20 = 1,048,576 bytes are made before the thread starts, and no more are
  // ever made.
  for (std::size_t i = 0; i < kBuffers; ++i) empty_.emplace_back(kBuffer, '\0');
  thread_ = std::thread([this] { Run(); });
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // stop_ is set under the lock so that a Fill waiting for a buffer sees it. If the source call
    // is still running, join waits for it to return.
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ReadAhead::Run() {
  // Nothing may leave this thread: memory that runs out here fails the read like a damaged
  // part, rather than ending the program.
  try {
    Fill();
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    failed_ = true;
    changed_.notify_all();
  }
}

void ReadAhead::Fill() {
  for (;;) {
    std::string buffer;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // When every buffer is full or held by the reader, the producer blocks here. This is what
      // bounds memory.
      changed_.wait(lock, [this] { return stop_ || !empty_.empty(); });
      if (stop_) return;
      buffer = std::move(empty_.front());
      empty_.pop_front();
    }
    // The buffer may have been shrunk to a short last fill, so it is restored to full size first.
    buffer.resize(kBuffer);
    const long long n = source_(buffer.data(), buffer.size());
    std::lock_guard<std::mutex> lock(mutex_);
    // 0 means end and a negative value means failure. Either one ends the thread, and failed_
    // tells Read which it was.
    if (n <= 0) {
      done_ = true;
      failed_ = n < 0;
      changed_.notify_all();
      return;
    }
    buffer.resize(static_cast<std::size_t>(n));
    full_.push_back(std::move(buffer));
    changed_.notify_all();
  }
}

long long ReadAhead::Read(char* buffer, std::size_t size) {
  if (used_ >= current_.size()) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The used buffer is returned before waiting, so a producer blocked on free buffers can go on.
    if (!current_.empty()) empty_.push_back(std::move(current_));  // give the buffer back
    current_.clear();
    used_ = 0;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !full_.empty() || done_; });
    // Filled buffers are drained before the end or the failure is reported, so data read before an
    // error is still delivered.
    if (full_.empty()) return failed_ ? -1 : 0;
    current_ = std::move(full_.front());
    full_.pop_front();
  }
  const std::size_t n = std::min(size, current_.size() - used_);
  std::memcpy(buffer, current_.data() + used_, n);
  used_ += n;
  return static_cast<long long>(n);
}
