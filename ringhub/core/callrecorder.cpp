#include "ringhub/core/callrecorder.h"

#include <QCoreApplication>
#include <exception>

#include "common/clock.h"
#include "common/database.h"
#include "common/text.h"
#include "ringhub/core/callpipeline.h"

namespace {

std::string Trimmed(std::string_view text) { return std::string(TrimBlanks(text)); }

class DatabaseStore final : public CallStore {
 public:
  DatabaseStore(std::string programFolder, LogSink log, const RemovableDriveCheck& removable)
      : link_(std::move(programFolder), DbProgram::Ringhub, std::move(log), removable) {}

  [[nodiscard]] bool IsOpen() const override { return link_.IsOpen(); }
  ConnectResult Connect(int csadmin2save) override { return link_.ConnectDatabase(csadmin2save); }
  void Disconnect() override { link_.DisconnectDatabase(); }
  bool FindCaller(CallerInfo& info, std::string_view phone) override {
    return ::FindCaller(link_.Db(), "addr", info, phone);
  }
  void InsertCallRecord(CallRecord& record, const QDateTime& now) override {
    ::InsertCallRecord(link_.Db(), record, now);
  }
  bool FindOutgoingCallee(CallerInfo& info, std::string_view phone) override {
    return ::FindOutgoingCallee(link_.Db(), info, phone);
  }
  void UpdateCallGubun(std::string_view a, std::string_view b, std::string_view gubun) override {
    ::UpdateCallGubun(link_.Db(), a, b, gubun);
  }
  void CloseCallRecord(std::string_view a, std::string_view b, const QDateTime& now) override {
    (void)::CloseCallRecord(link_.Db(), a, b, now);
  }

 private:
  DatabaseLink link_;
};

}  // namespace

CallStoreFactory DatabaseStoreFactory(std::string programFolder, const RemovableDriveCheck& removable) {
  return [programFolder = std::move(programFolder), &removable](LogSink log) {
    return std::make_unique<DatabaseStore>(programFolder, std::move(log), removable);
  };
}

// Lives on the recorder's thread; everything here runs there, one call after another.
class RecorderWorker final : public QObject {
 public:
  RecorderWorker(CallStoreFactory factory, LogSink log, std::function<void()> cleared)
      : factory_(std::move(factory)), log_(std::move(log)), cleared_(std::move(cleared)) {}

  void SetCsadmin2save(int value) { csadmin2save_ = value; }

  // One bad call never ends the worker: whatever the store throws is logged and that record
  // is skipped. The call itself was already sent, acknowledged and shown by then.
  void RecordIncomingCall(const CallPacket& packet, const QDateTime& now) {
    try {
      Record(packet, now);
    } catch (const std::exception& e) {
      log_("ERROR : Database 기록 실패 > ", "E", e.what());
    }
  }

  void RecordOutgoingCall(const OutgoingCall& call, const QDateTime& now) {
    try {
      if (csadmin2save_ != 1) return;
      CallRecord record;
      NewCallRecord(record, "걸기", now, counter_);
      const std::string phone = FillOutgoingRecord(record, call);
      if (!phone.empty()) {
        if (!Store().IsOpen() && !Connect()) {
          log_("ERROR : 자료 검색 실패 ( Database not connected )> ", "E", "from Dial data");
          return;
        }
        CallerInfo info;
        if (store_->FindOutgoingCallee(info, phone)) {
          record.ADDROID = info.OID;
          record.NAME = info.NAME;
          record.OFFICE = info.OFFICE;
        }
      }
      Store();
      Insert(record, now);
    } catch (const std::exception& e) {
      log_("ERROR : Database 기록 실패 > ", "E", e.what());
    }
  }

  // The state and end of a call: SQL errors are ignored, as a missing row is.
  void UpdateCallGubun(const std::string& a, const std::string& b, const std::string& gubun) {
    if (!ReadyForChannels()) return;
    try {
      store_->UpdateCallGubun(a, b, gubun);
    } catch (const std::exception&) {
    }
  }
  void CloseCall(const std::string& a, const std::string& b, const QDateTime& now) {
    if (!ReadyForChannels()) return;
    try {
      store_->CloseCallRecord(a, b, now);
    } catch (const std::exception&) {
    }
  }

  void Close() {
    if (store_) {
      try {
        store_->Disconnect();
      } catch (const std::exception&) {
        // Closing a link that is already gone; nothing is left to do.
      }
      store_.reset();
    }
  }

 private:
  void Record(const CallPacket& packet, const QDateTime& now) {
    if (csadmin2save_ != 1) return;
    if (!Store().IsOpen() && !Connect()) {
      log_("ERROR : 자료 검색 실패 ( Database not connected )> ", "E", "from Ring data");
      return;
    }
    CallRecord record;
    NewCallRecord(record, "수신", now, counter_);
    FillRecordFromPacket(record, packet);
    const std::string phone = Trimmed(record.TELNO);

    CallerInfo info;
    try {
      store_->FindCaller(info, phone);
    } catch (const std::exception& e) {
      log_("ERROR : 자료 검색 실패 > ", "E", e.what());
      return;
    }
    record.USERID = info.USERID;
    record.MULGUN = info.MULGUN;
    record.GUBUN2 = info.GUBUN2;
    record.NAME = info.NAME;
    record.OFFICE = info.OFFICE;
    record.ADDROID = info.OID;
    record.NAMEMODE = info.roleText;
    record.TELNO = phone;
    Insert(record, now);
  }

  void Insert(CallRecord& record, const QDateTime& now) {
    if (csadmin2save_ == 0) return;
    if (!store_->IsOpen() && !Connect()) {
      log_("ERROR : 수신 기록 실패 ( Database not connected )> ", "E", record.TELNO);
      return;
    }
    try {
      store_->InsertCallRecord(record, now);
    } catch (const std::exception&) {
      log_("ERROR : Database 기록 실패 > ", "E", record.TELNO);
    }
  }

  bool ReadyForChannels() {
    if (csadmin2save_ != 1) return false;
    if (!Store().IsOpen() && !Connect()) {
      log_("ERROR : LOG 기록 실패 ( Database not connected )> ", "E", "");
      return false;
    }
    return true;
  }

  bool Connect() {
    const ConnectResult result = store_->Connect(csadmin2save_);
    if (result == ConnectResult::NotClientServer) {
      // Without a database server there are no call records; say so once, not per call.
      csadmin2save_ = 0;
      cleared_();
    }
    return result == ConnectResult::Connected;
  }

  CallStore& Store() {
    if (!store_) store_ = factory_(log_);
    return *store_;
  }

  CallStoreFactory factory_;
  LogSink log_;
  std::function<void()> cleared_;
  std::unique_ptr<CallStore> store_;
  int csadmin2save_ = 0;
  RowKeyCounter counter_{10000};
};

CallRecorder::CallRecorder(CallStoreFactory factory, LogSink log, QObject* parent)
    : QObject(parent), factory_(std::move(factory)), log_(std::move(log)) {
  thread_.setObjectName("call-recorder");
}

CallRecorder::~CallRecorder() { Stop(); }

void CallRecorder::PostLog(std::string subject, std::string kind, std::string detail) {
  QMetaObject::invokeMethod(
      this,
      [this, subject = std::move(subject), kind = std::move(kind), detail = std::move(detail)] {
        if (log_) log_(subject, kind, detail);
      },
      Qt::QueuedConnection);
}

void CallRecorder::Start(int csadmin2save) {
  if (!worker_) {
    LogSink posted = [this](std::string_view subject, std::string_view kind, std::string_view detail) {
      PostLog(std::string(subject), std::string(kind), std::string(detail));
    };
    auto cleared = [this] {
      QMetaObject::invokeMethod(this, [this] { emit csadmin2saveCleared(); }, Qt::QueuedConnection);
    };
    worker_ = new RecorderWorker(factory_, std::move(posted), std::move(cleared));
    worker_->moveToThread(&thread_);
    thread_.start();
  }
  SetCsadmin2save(csadmin2save);
}

void CallRecorder::SetCsadmin2save(int csadmin2save) {
  if (!worker_) return;
  QMetaObject::invokeMethod(
      worker_, [w = worker_, csadmin2save] { w->SetCsadmin2save(csadmin2save); }, Qt::QueuedConnection);
}

void CallRecorder::Record(const CallPacket& packet, const QDateTime& now) {
  if (!worker_) return;
  QMetaObject::invokeMethod(
      worker_, [w = worker_, packet, now] { w->RecordIncomingCall(packet, now); }, Qt::QueuedConnection);
}

void CallRecorder::RecordOutgoing(const OutgoingCall& call, const QDateTime& now) {
  if (!worker_) return;
  QMetaObject::invokeMethod(
      worker_, [w = worker_, call, now] { w->RecordOutgoingCall(call, now); }, Qt::QueuedConnection);
}

void CallRecorder::UpdateCallGubun(std::string a, std::string b, std::string gubun) {
  if (!worker_) return;
  QMetaObject::invokeMethod(
      worker_, [w = worker_, a = std::move(a), b = std::move(b), g = std::move(gubun)] { w->UpdateCallGubun(a, b, g); },
      Qt::QueuedConnection);
}

void CallRecorder::CloseCall(std::string a, std::string b, const QDateTime& now) {
  if (!worker_) return;
  QMetaObject::invokeMethod(
      worker_, [w = worker_, a = std::move(a), b = std::move(b), now] { w->CloseCall(a, b, now); },
      Qt::QueuedConnection);
}

void CallRecorder::Stop() {
  if (!worker_) return;
  // Queued behind every call already handed over, so those are recorded first. The store is
  // closed and destroyed on its own thread, where its timers live.
  QThread* home = thread();
  QMetaObject::invokeMethod(
      worker_,
      [w = worker_, home, t = &thread_] {
        w->Close();
        w->moveToThread(home);
        t->quit();
      },
      Qt::QueuedConnection);
  thread_.wait();
  delete worker_;
  worker_ = nullptr;
  // The worker's last log lines are queued for this thread; hand them over now.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}
