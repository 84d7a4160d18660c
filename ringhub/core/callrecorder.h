#pragma once
// Call records off the server's thread. Looking a caller up and writing the CTI row can take
// as long as the database server likes (a busy server, a slow network, a connect that waits
// for a timeout); none of that may hold up the next call's broadcast. So the server hands each
// incoming call to a worker thread that owns its own database link and works through the
// calls in the order they came. Its log lines come back to the server's thread, in order.

#include <QDateTime>
#include <QObject>
#include <QThread>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/databaselink.h"
#include "common/logsink.h"
#include "ringhub/core/callchannels.h"
#include "ringhub/core/callpacket.h"
#include "ringhub/core/callrecords.h"

class RemovableDriveCheck;

// The database work of one call record. Used on the recorder's worker thread only; the store
// is created on that thread and destroyed there.
class CallStore {
 public:
  virtual ~CallStore() = default;
  [[nodiscard]] virtual bool IsOpen() const = 0;
  // Closes an open link and opens it again (see DatabaseLink::ConnectDatabase).
  virtual ConnectResult Connect(int csadmin2save) = 0;
  virtual void Disconnect() = 0;
  // The customer lookup; errors propagate (DatabaseError or another std::exception).
  virtual bool FindCaller(CallerInfo& info, std::string_view phone) = 0;
  // Inserts the CTI row; errors propagate.
  virtual void InsertCallRecord(CallRecord& record, const QDateTime& now) = 0;

  // Calls followed by their channel pair (callchannels.h); errors propagate. A store without
  // them finds no customer and keeps no rows.
  virtual bool FindOutgoingCallee(CallerInfo& info, std::string_view /*phone*/) {
    info = CallerInfo{};
    info.NAME = "미확인";
    return false;
  }
  virtual void UpdateCallGubun(std::string_view, std::string_view, std::string_view) {}
  virtual void CloseCallRecord(std::string_view, std::string_view, const QDateTime&) {}
};

// Makes the store on the worker thread; `log` reports into the server's activity log.
using CallStoreFactory = std::function<std::unique_ptr<CallStore>(LogSink log)>;

// The store over the suite's database file, located through system/address.ini below
// `programFolder` on every connect.
[[nodiscard]] CallStoreFactory DatabaseStoreFactory(std::string programFolder,
                                                    const RemovableDriveCheck& removable);

class RecorderWorker;

class CallRecorder final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CallRecorder)

 public:
  // `log` is called on the thread that owns the recorder.
  CallRecorder(CallStoreFactory factory, LogSink log, QObject* parent = nullptr);
  ~CallRecorder() override;

  // Starts the worker if it is not running and gives it the recording switch.
  void Start(int csadmin2save);
  // A new value of the recording switch (the settings were reloaded).
  void SetCsadmin2save(int csadmin2save);
  // Records an incoming call that arrived at `now`: connect on demand, look the caller up,
  // insert the row. Returns at once.
  void Record(const CallPacket& packet, const QDateTime& now);
  // A call a line dialled, and the state and end of a call found by its channel pair; queued
  // behind the calls already handed over. The row of a dialled call takes its key from the
  // same counter as the incoming calls'.
  void RecordOutgoing(const OutgoingCall& call, const QDateTime& now);
  void UpdateCallGubun(std::string a, std::string b, std::string gubun);
  void CloseCall(std::string a, std::string b, const QDateTime& now);
  // Finishes the calls already handed over, closes the database and ends the worker. The log
  // lines of those calls are delivered before it returns.
  void Stop();
  [[nodiscard]] bool IsRunning() const { return worker_ != nullptr; }

 signals:
  // The worker found the database to be local (clientserver_mode 0) and switched recording
  // off; the owner clears csadmin2save in its settings.
  void csadmin2saveCleared();

 private:
  void PostLog(std::string subject, std::string kind, std::string detail);

  CallStoreFactory factory_;
  LogSink log_;
  QThread thread_;
  RecorderWorker* worker_ = nullptr;
};
