#pragma once
// Doubles shared by the ringhub server tests: a device that remembers what it was asked and a
// call store whose answers the test scripts (with the clock, the client and the event-loop
// wait of tests/support).

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/clock.h"
#include "ringhub/core/callrecorder.h"
#include "ringhub/core/devicehooks.h"
#include "tests/support/eventloop.h"
#include "tests/support/fakeclock.h"
#include "tests/support/testclient.h"

namespace ringhubtest {

using ::WaitUntil;

struct FakeDevice final : DeviceHooks {
  struct Command {
    char letter;
    std::string argument;
  };
  std::vector<Command> commands;
  std::vector<CallPacket> letters;
  std::vector<std::pair<int, int>> countdowns;
  int stops = 0;
  int logouts = 0;
  std::function<void()> onStop;

  void SendBoxCommand(char letter, std::string_view argument) override {
    commands.push_back({letter, std::string(argument)});
  }
  void HandleBoxLetter(const CallPacket& packet) override { letters.push_back(packet); }
  void ArmCountdown(int countdown, int intervalMs) override {
    countdowns.emplace_back(countdown, intervalMs);
  }
  void StopDevice() override {
    ++stops;
    if (onStop) onStop();
  }
  void LogOutProvider() override { ++logouts; }
};

// What a FakeStore has seen; shared with the test, which reads it from the server's thread
// while the store runs on the recorder's.
struct StoreJournal {
  std::mutex mutex;
  int connects = 0;
  int disconnects = 0;
  std::vector<std::string> lookups;  // phone texts
  std::vector<CallRecord> inserted;

  template <typename F>
  auto Read(F f) {
    std::lock_guard lock(mutex);
    return f(*this);
  }
};

// Scripted store: every answer comes from the hooks; by default it connects, finds nobody
// and inserts.
struct StoreScript {
  std::function<ConnectResult(int csadmin2save)> connect = [](int) {
    return ConnectResult::Connected;
  };
  std::function<bool(CallerInfo&, std::string_view)> lookup = [](CallerInfo& info,
                                                                 std::string_view) {
    info = CallerInfo{};
    info.NAME = "미확인";
    return false;
  };
  std::function<void(CallRecord&)> insert = [](CallRecord&) {};
  // The link breaks during the lookup (after it answered): the store reads as closed.
  bool loseLinkOnLookup = false;
};

class FakeStore final : public CallStore {
 public:
  FakeStore(std::shared_ptr<StoreJournal> journal, StoreScript script)
      : journal_(std::move(journal)), script_(std::move(script)) {}

  [[nodiscard]] bool IsOpen() const override { return open_; }
  ConnectResult Connect(int csadmin2save) override {
    journal_->Read([](StoreJournal& j) { return ++j.connects; });
    const ConnectResult result = script_.connect(csadmin2save);
    open_ = result == ConnectResult::Connected;
    return result;
  }
  void Disconnect() override {
    open_ = false;
    journal_->Read([](StoreJournal& j) { return ++j.disconnects; });
  }
  bool FindCaller(CallerInfo& info, std::string_view phone) override {
    journal_->Read([&](StoreJournal& j) {
      j.lookups.emplace_back(phone);
      return 0;
    });
    const bool found = script_.lookup(info, phone);
    if (script_.loseLinkOnLookup) open_ = false;
    return found;
  }
  void InsertCallRecord(CallRecord& record, const QDateTime&) override {
    script_.insert(record);
    journal_->Read([&](StoreJournal& j) {
      j.inserted.push_back(record);
      return 0;
    });
  }

 private:
  std::shared_ptr<StoreJournal> journal_;
  StoreScript script_;
  bool open_ = false;
};

inline CallStoreFactory FakeStoreFactory(std::shared_ptr<StoreJournal> journal,
                                         StoreScript script = {}) {
  return [journal, script](LogSink) { return std::make_unique<FakeStore>(journal, script); };
}

}  // namespace ringhubtest
