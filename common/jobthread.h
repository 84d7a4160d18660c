#pragma once
// One worker thread running posted jobs in order: a window's blocking work (the updater's FTP,
// unpacking and install script; the importer's read, conversion and undo) runs here so the
// window keeps painting.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class JobThread final {
 public:
  JobThread();
  // Runs the jobs already posted, then ends the thread.
  ~JobThread();
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;

  void Post(std::function<void()> job);

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};
