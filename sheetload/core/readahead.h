#pragma once
// Reads a stream ahead on a thread of its own, so that inflating a sheet's part and parsing it
// run on two cores at once. A few buffers of 1 MB go back and forth between the two; the
// reader waits when they are all full, so memory stays bounded whatever the part's size.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class ReadAhead final {
 public:
  // `source(buffer, size)` gives up to `size` bytes, 0 at the end, -1 on error. It is called on
  // the reading thread only, and never after the destructor has returned.
  explicit ReadAhead(std::function<long long(char*, std::size_t)> source);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Like the source: up to `size` bytes, 0 at the end, -1 when the source failed.
  long long Read(char* buffer, std::size_t size);

 private:
  void Run();
  void Fill();

  std::function<long long(char*, std::size_t)> source_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> full_;
  std::deque<std::string> empty_;
  bool done_ = false;
  bool failed_ = false;
  bool stop_ = false;
  std::string current_;
  std::size_t used_ = 0;
  std::thread thread_;
};
