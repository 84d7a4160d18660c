#pragma once
// A provider simulator (tools/ktsim, tools/lgsim, tools/mcidsim) on a thread of its own: the
// replacement controls wait for their provider's reply, as the real controls do, so the
// provider cannot share the test's thread.

#include <QObject>
#include <QThread>

#include <memory>
#include <string>
#include <utility>

namespace testsupport {

template <typename Sim>
class SimThread {
 public:
  SimThread() {
    context_.moveToThread(&thread_);
    thread_.start();
    Run([this] {
      sim_ = std::make_unique<Sim>();
      listening_ = sim_->Listen(0);
      port_ = sim_->Port();
    });
  }
  ~SimThread() {
    Run([this] { sim_.reset(); });
    thread_.quit();
    thread_.wait();
  }
  SimThread(const SimThread&) = delete;
  SimThread& operator=(const SimThread&) = delete;

  // Runs `f` with the simulator on its thread and waits for it.
  template <typename F>
  void Run(F f) {
    QMetaObject::invokeMethod(&context_, std::move(f), Qt::BlockingQueuedConnection);
  }
  // Asks the simulator on its thread.
  template <typename F>
  auto Ask(F f) {
    decltype(f(std::declval<Sim&>())) result{};
    Run([&] { result = f(*sim_); });
    return result;
  }
  // Tells the simulator on its thread.
  template <typename F>
  void Tell(F f) {
    Run([&] { f(*sim_); });
  }

  [[nodiscard]] bool Listening() const { return listening_; }
  [[nodiscard]] std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  QThread thread_;
  QObject context_;
  std::unique_ptr<Sim> sim_;
  bool listening_ = false;
  quint16 port_ = 0;
};

}  // namespace testsupport
