// ringhub's path on its own thread and event loop: the serial box reads the pseudo-terminal,
// a context dispatches the way the server does for a call (copy, byte 543, long format, the
// number check, broadcast, acknowledgement), the client server sends to every client. Call
// records and the screen are left out: the database has its own thread in the server.

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <future>

#include "bench/boxframe/benchsides.h"
#include "common/clock.h"
#include "ringhub/core/callpipeline.h"
#include "ringhub/core/clientserver.h"
#include "ringhub/sources/deviceconnector.h"

namespace {

class BenchContext final : public ServerContext {
 public:
  BenchContext(ClientServer& clients, std::atomic<std::uint64_t>& frames,
               std::atomic<bool>& broadcast)
      : clients_(clients), frames_(frames), broadcast_(broadcast) {}

  CtiSettings& Settings() override { return settings; }
  const Clock& clock() const override { return clock_; }
  void DispatchCallPacket(const CallPacket& packet, const QDateTime& /*arrived*/) override {
    CallPacket copy = packet;
    copy.bytes[packet::kNulOffset] = '\0';
    settings.cti_is_memory = 1;
    if (copy.Letter() == 'I') {
      if (HasCallerNumber(copy)) {
        if (broadcast_.load(std::memory_order_relaxed)) clients_.BroadcastCallPacket(copy);
        device->SendBoxCommand('I', "");
      }
    } else if (device != nullptr) {
      device->HandleBoxLetter(copy);
    }
    frames_.fetch_add(1, std::memory_order_release);
  }
  void WriteLog(std::string_view, std::string_view, std::string_view) override {}
  void ShowStatusLine(std::string_view, Rgb) override {}
  void ShowTitle(std::string_view, Rgb) override {}
  void SetTrayAnimation(bool) override {}

  CtiSettings settings;
  DeviceHooks* device = nullptr;

 private:
  SystemClock clock_;
  ClientServer& clients_;
  std::atomic<std::uint64_t>& frames_;
  std::atomic<bool>& broadcast_;
};

class RinghubSide final : public BenchSide {
 public:
  ~RinghubSide() override { Stop(); }

  bool Start(const std::string& slavePath, std::uint16_t port) override {
    std::promise<bool> ready;
    auto started = ready.get_future();
    // Qt's socket notifiers work only on threads that Qt started.
    thread_.reset(QThread::create([this, slavePath, port, &ready] {
      SystemClock clock;
      ClientServer clients(clock, [](std::string_view, std::string_view, std::string_view) {});
      BenchContext context(clients, frames_, broadcast_);
      context.settings.autorun = 1;
      context.settings.device_offset = 3;
      context.settings.com_port = slavePath;
      DeviceConnector device(context);
      context.device = &device;
      QObject::connect(&clients, &ClientServer::rowsChanged, [this, &clients] {
        clients_.store(static_cast<int>(clients.Rows().size()));
      });
      const bool ok = clients.Open(port) && device.Box().OpenDevicePort();
      QEventLoop loop;
      loop_.store(&loop);
      ready.set_value(ok);
      if (ok) loop.exec();
      loop_.store(nullptr);
      clients.Close();
      device.StopDevice();
    }));
    thread_->start();
    const bool ok = started.get();
    if (!ok) Stop();
    return ok;
  }

  void Stop() override {
    if (!thread_) return;
    if (QEventLoop* loop = loop_.load())
      QMetaObject::invokeMethod(loop, "quit", Qt::QueuedConnection);
    thread_->wait();
    thread_.reset();
  }

 private:
  std::unique_ptr<QThread> thread_;
  std::atomic<QEventLoop*> loop_{nullptr};
};

}  // namespace

std::unique_ptr<BenchSide> MakeRinghubSide() { return std::make_unique<RinghubSide>(); }
