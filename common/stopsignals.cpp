#include "common/stopsignals.h"

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>

namespace {

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

// A child process (a browser, the suite's main program) starts with nothing blocked, as if
// started from a shell. Runs in the child between fork and exec: only async-signal-safe calls.
void UnblockInChild() {
  const sigset_t set = StopSet();
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

std::atomic<bool> g_stopping{false};

}  // namespace

void BlockStopSignals() {
  static const bool once = [] {
    std::signal(SIGPIPE, SIG_IGN);
    ::pthread_atfork(nullptr, nullptr, UnblockInChild);
    return true;
  }();
  (void)once;
  const sigset_t set = StopSet();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void UnblockStopSignals() {
  const sigset_t set = StopSet();
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
  BlockStopSignals();
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipe_) != 0) return;
  notifier_ = new QSocketNotifier(pipe_[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    char buffer[16];
    while (::read(pipe_[1], buffer, sizeof buffer) > 0) {
    }
    emit stopRequested();
  });
  g_stopping = false;
  const int writeEnd = pipe_[0];
  waiter_ = std::thread([writeEnd] {
    const sigset_t set = StopSet();
    for (;;) {
      int signal = 0;
      if (::sigwait(&set, &signal) != 0) continue;
      if (g_stopping) return;
      const char byte = 1;
      // A full pipe already holds a wake-up; nothing more to say.
      [[maybe_unused]] const ssize_t n = ::write(writeEnd, &byte, 1);
    }
  });
}

StopSignals::~StopSignals() {
  if (waiter_.joinable()) {
    g_stopping = true;
    // Directed at the waiting thread, where it is blocked too: its sigwait takes it and ends.
    ::pthread_kill(waiter_.native_handle(), SIGHUP);
    waiter_.join();
  }
  delete notifier_;
  notifier_ = nullptr;
  for (int& fd : pipe_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}
