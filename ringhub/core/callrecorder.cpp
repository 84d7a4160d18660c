#include "ringhub/core/callrecorder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <exception>
#include <mutex>

#include "common/clock.h"
#include "common/db/database.h"
#include "common/programfolder.h"
#include "common/text.h"
#include "ringhub/core/callpipeline.h"
#include "ringhub/core/databaseoptions.h"
#include "ringhub/core/texts.h"

namespace {

std::string Trimmed(std::string_view text) { return std::string(TrimBlanks(text)); }

class DatabaseStore final : public CallStore {
 public:
  DatabaseStore(std::string programFolder, LogSink log, const RemovableDriveCheck& removable)
      : link_(std::move(programFolder), kRinghubLinkOptions, std::move(log), removable) {}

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
  bool HoldsCallRecord(const CallRecord& record) override {
    return ::HoldsCallRecord(link_.Db(), record);
  }

 private:
  DatabaseLink link_;
};

}  // namespace

std::string CallJournalPath(const std::string& programFolder) {
  return JoinPath(programFolder, "ringhub_calls.journal");
}

CallStoreFactory DatabaseStoreFactory(std::string programFolder,
                                      const RemovableDriveCheck& removable) {
  return [programFolder = std::move(programFolder), &removable](LogSink log) {
    return std::make_unique<DatabaseStore>(programFolder, std::move(log), removable);
  };
}

// What the worker shares with the recorder: the owner to post to (cleared when a worker is
// left behind, so it never posts to a recorder that is gone) and the stop flag.
struct RecorderShared {
  std::mutex mutex;
  CallRecorder* owner = nullptr;
  std::atomic<bool> abort{false};
};

namespace {

constexpr int kMaxKeyTries = 20;

}  // namespace

// Lives on the recorder's thread; everything here runs there, one call after another, in the
// order of the journal.
class RecorderWorker final : public QObject {
 public:
  RecorderWorker(CallStoreFactory factory, LogSink log, std::function<void()> cleared,
                 std::shared_ptr<CallJournal> journal, std::shared_ptr<RecorderShared> shared,
                 int retryMs)
      : factory_(std::move(factory)),
        log_(std::move(log)),
        cleared_(std::move(cleared)),
        journal_(std::move(journal)),
        shared_(std::move(shared)),
        retry_(this) {
    retry_.setSingleShot(true);
    retry_.setInterval(retryMs);
    connect(&retry_, &QTimer::timeout, this, &RecorderWorker::Drain);
  }

  void SetCsadmin2save(int value) { csadmin2save_ = value; }
  void SetRetryInterval(int ms) { retry_.setInterval(ms); }

  // Writes the journal's calls in order until it is empty, the database is away (then it
  // tries again later) or the recorder stops.
  void Drain() {
    while (csadmin2save_ == 1 && !shared_->abort) {
      const std::optional<JournalEntry> entry = journal_->Front();
      if (!entry) return;
      switch (RecordSafely(*entry)) {
        case Outcome::Done:
          journal_->Remove(entry->key);
          break;
        case Outcome::Wait:
          if (!retry_.isActive()) retry_.start();
          return;
        case Outcome::Stop:
          return;
      }
    }
  }

  // Incoming calls reach the worker through the journal, once they are on disk; what comes
  // straight from a line (a dialled call, a call's state or end) must not overtake them, or
  // the update of a call would look for a row not written yet.
  void CatchUp() {
    if (csadmin2save_ != 1) return;
    journal_->Flush();
    Drain();
  }

  void RecordOutgoingCall(const OutgoingCall& call, const QDateTime& now) {
    CatchUp();
    try {
      if (csadmin2save_ != 1) return;
      CallRecord record;
      // Dialled calls draw their keys from the same counter as the incoming calls, so two
      // rows of one second never share a key.
      NewCallRecord(record, text::kKindDialled, now, journal_->TakeKey(now));
      const std::string phone = FillOutgoingRecord(record, call);
      if (!phone.empty()) {
        if (!Store().IsOpen() &&
            Connect(text::kLogLookupNotConnected, "from Dial data") != Outcome::Done)
          return;
        CallerInfo info;
        if (store_->FindOutgoingCallee(info, phone)) {
          record.ADDROID = info.OID;
          record.NAME = info.NAME;
          record.OFFICE = info.OFFICE;
        }
      }
      Store();
      (void)Insert(record, now);
    } catch (const std::exception& e) {
      log_(text::kLogInsertFailed, "E", e.what());
    }
  }

  // The state and end of a call: SQL errors are ignored, as a missing row is. The call's own
  // record may still be on its way through the journal; it is written first.
  void UpdateCallGubun(const std::string& a, const std::string& b, const std::string& gubun) {
    CatchUp();
    if (!ReadyForChannels()) return;
    try {
      store_->UpdateCallGubun(a, b, gubun);
    } catch (const std::exception&) {
    }
  }
  void CloseCall(const std::string& a, const std::string& b, const QDateTime& now) {
    CatchUp();
    if (!ReadyForChannels()) return;
    try {
      store_->CloseCallRecord(a, b, now);
    } catch (const std::exception&) {
    }
  }

  void Close() {
    retry_.stop();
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
  enum class Outcome {
    Done,  // written, already there, or given up for good (logged): leaves the journal
    Wait,  // the database is away: stays, tried again later
    Stop,  // recording is off: stays, nothing more now
  };

  // One bad call never ends the worker: whatever the store throws is logged and that record
  // is given up. The call itself was already sent, acknowledged and shown by then.
  Outcome RecordSafely(const JournalEntry& entry) {
    try {
      return Record(entry);
    } catch (const std::exception& e) {
      log_(text::kLogInsertFailed, "E", e.what());
      return Outcome::Done;
    }
  }

  // The failure lines of an outage are said once, when it starts.
  void SayOnce(const char* subject, const std::string& detail) {
    if (!outage_) log_(subject, "E", detail);
    outage_ = true;
  }

  static bool LinkGone(const DatabaseError& e, const CallStore& store) {
    return e.IsLostLink() || !store.IsOpen();
  }

  Outcome Record(const JournalEntry& entry) {
    if (!Store().IsOpen()) {
      if (const Outcome o = Connect(text::kLogLookupNotConnected, "from Ring data");
          o != Outcome::Done)
        return o;
    }
    CallRecord record;
    NewCallRecord(record, text::kKindIncoming, entry.time, entry.key);
    FillRecordFromPacket(record, entry.packet);
    const std::string phone = Trimmed(record.TELNO);

    CallerInfo info;
    try {
      store_->FindCaller(info, phone);
    } catch (const DatabaseError& e) {
      if (LinkGone(e, *store_)) {
        SayOnce(text::kLogLookupFailed, e.what());
        return Outcome::Wait;
      }
      log_(text::kLogLookupFailed, "E", e.what());
      return Outcome::Done;
    } catch (const std::exception& e) {
      log_(text::kLogLookupFailed, "E", e.what());
      return Outcome::Done;
    }
    record.USERID = info.USERID;
    record.MULGUN = info.MULGUN;
    record.GUBUN2 = info.GUBUN2;
    record.NAME = info.NAME;
    record.OFFICE = info.OFFICE;
    record.ADDROID = info.OID;
    record.NAMEMODE = info.roleText;
    record.TELNO = phone;
    const Outcome outcome = Insert(record, entry.time);
    if (outcome == Outcome::Done) Announce(record);
    return outcome;
  }

  // Tells the owner (the call board listens) who called, once the record is through.
  void Announce(const CallRecord& record) {
    std::lock_guard lock(shared_->mutex);
    if (CallRecorder* owner = shared_->owner)
      QMetaObject::invokeMethod(
          owner, [owner, record] { emit owner->callRecorded(record); }, Qt::QueuedConnection);
  }

  Outcome Insert(CallRecord& record, const QDateTime& time) {
    for (int attempt = 0; attempt < kMaxKeyTries; ++attempt) {
      if (!store_->IsOpen()) {
        if (const Outcome o = Connect(text::kLogInsertNotConnected, record.TELNO);
            o != Outcome::Done)
          return o;
      }
      try {
        store_->InsertCallRecord(record, time);
        outage_ = false;
        return Outcome::Done;
      } catch (const DatabaseError& e) {
        const std::string detail = record.TELNO + " : " + e.what();
        if (LinkGone(e, *store_)) {
          SayOnce(text::kLogInsertFailed, detail);
          return Outcome::Wait;
        }
        if (!e.IsDuplicateKey()) {
          log_(text::kLogInsertFailed, "E", detail);
          return Outcome::Done;
        }
      }
      // The key is taken: by this very record (committed, but the journal did not hear of it)
      // or by another row, say of a run that ended within the same second. Then the call takes
      // the next key.
      try {
        if (store_->HoldsCallRecord(record)) return Outcome::Done;
      } catch (const DatabaseError& e) {
        if (LinkGone(e, *store_)) {
          SayOnce(text::kLogInsertFailed, record.TELNO + " : " + e.what());
          return Outcome::Wait;
        }
        throw;
      }
      const std::string key = journal_->Rekey(record.OID, time);
      record.OID = key;
    }
    log_(text::kLogInsertFailed, "E", record.TELNO + " : no free key");
    return Outcome::Done;
  }

  // A call's state or end is not kept for later as its record is: one the database is away
  // for is lost. Each such loss is said, not only the first of an outage, so the log tells how
  // many calls kept a wrong state or no end time.
  bool ReadyForChannels() {
    if (csadmin2save_ != 1) return false;
    if (!Store().IsOpen() &&
        Connect(text::kLogChannelsNotConnected, "", Say::EveryTime) != Outcome::Done)
      return false;
    return true;
  }

  enum class Say { OncePerOutage, EveryTime };

  Outcome Connect(const char* subject, const std::string& detail, Say say = Say::OncePerOutage) {
    const ConnectResult result = store_->Connect(csadmin2save_);
    switch (result) {
      case ConnectResult::Connected:
        return Outcome::Done;
      case ConnectResult::NotClientServer:
        // Without a database server there are no call records; say so once, not per call.
        log_(subject, "E", detail);
        csadmin2save_ = 0;
        cleared_();
        return Outcome::Stop;
      case ConnectResult::RecordingOff:
        return Outcome::Stop;
      case ConnectResult::Failed:
        break;
    }
    if (say == Say::EveryTime) {
      log_(subject, "E", detail);
      outage_ = true;
    } else {
      SayOnce(subject, detail);
    }
    return Outcome::Wait;
  }

  CallStore& Store() {
    if (!store_) {
      // The link's own failure lines are part of an outage's lines: said once.
      LogSink quiet = [this](std::string_view s, std::string_view k, std::string_view d) {
        if (outage_ && k == "E") return;
        log_(s, k, d);
      };
      store_ = factory_(std::move(quiet));
    }
    return *store_;
  }

  CallStoreFactory factory_;
  LogSink log_;
  std::function<void()> cleared_;
  std::shared_ptr<CallJournal> journal_;
  std::shared_ptr<RecorderShared> shared_;
  std::unique_ptr<CallStore> store_;
  QTimer retry_;
  int csadmin2save_ = 0;
  bool outage_ = false;
};

CallRecorder::CallRecorder(CallStoreFactory factory, LogSink log, std::string journalPath,
                           QObject* parent)
    : QObject(parent),
      factory_(std::move(factory)),
      log_(std::move(log)),
      journalPath_(std::move(journalPath)) {}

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
    journal_ = std::make_shared<CallJournal>(journalPath_);
    std::string error;
    if (!journal_->Open(&error) && log_) log_(text::kLogJournal, "E", error);

    shared_ = std::make_shared<RecorderShared>();
    shared_->owner = this;
    LogSink posted = [shared = shared_](std::string_view subject, std::string_view kind,
                                        std::string_view detail) {
      std::lock_guard lock(shared->mutex);
      if (shared->owner)
        shared->owner->PostLog(std::string(subject), std::string(kind), std::string(detail));
    };
    auto cleared = [shared = shared_] {
      std::lock_guard lock(shared->mutex);
      if (CallRecorder* owner = shared->owner) {
        QMetaObject::invokeMethod(
            owner,
            [owner] {
              owner->csadmin2save_ = 0;
              emit owner->csadmin2saveCleared();
            },
            Qt::QueuedConnection);
      }
    };
    thread_ = new QThread;
    thread_->setObjectName("call-recorder");
    worker_ = new RecorderWorker(factory_, std::move(posted), std::move(cleared), journal_, shared_,
                                 retryMs_);
    worker_->moveToThread(thread_);
    journal_->SetDurableHandler([w = worker_] {
      QMetaObject::invokeMethod(
          w, [w] { w->Drain(); }, Qt::QueuedConnection);
    });
    thread_->start();
    // The thread's event loop takes a wake-up pipe of its own when it first runs, and the event
    // library aborts the whole program when it cannot get one. Wait for that here, at start:
    // left to the scheduler it could come after the program ran short of descriptors (a flood
    // of client connections on a busy machine).
    QMetaObject::invokeMethod(
        worker_, [] {}, Qt::BlockingQueuedConnection);
  }
  SetCsadmin2save(csadmin2save);
}

void CallRecorder::SetCsadmin2save(int csadmin2save) {
  if (!worker_) return;
  csadmin2save_ = csadmin2save;
  // A switch turned on writes what waits in the journal.
  QMetaObject::invokeMethod(
      worker_,
      [w = worker_, csadmin2save] {
        w->SetCsadmin2save(csadmin2save);
        w->Drain();
      },
      Qt::QueuedConnection);
}

void CallRecorder::Record(const CallPacket& packet, const QDateTime& now) {
  if (!worker_ || csadmin2save_ != 1) return;
  (void)journal_->Submit(now, packet);
}

void CallRecorder::RecordOutgoing(const OutgoingCall& call, const QDateTime& now) {
  if (!worker_) return;
  QMetaObject::invokeMethod(
      worker_, [w = worker_, call, now] { w->RecordOutgoingCall(call, now); },
      Qt::QueuedConnection);
}

void CallRecorder::UpdateCallGubun(std::string a, std::string b, std::string gubun) {
  if (!worker_) return;
  QMetaObject::invokeMethod(
      worker_,
      [w = worker_, a = std::move(a), b = std::move(b), g = std::move(gubun)] {
        w->UpdateCallGubun(a, b, g);
      },
      Qt::QueuedConnection);
}

void CallRecorder::CloseCall(std::string a, std::string b, const QDateTime& now) {
  if (!worker_) return;
  QMetaObject::invokeMethod(
      worker_, [w = worker_, a = std::move(a), b = std::move(b), now] { w->CloseCall(a, b, now); },
      Qt::QueuedConnection);
}

void CallRecorder::SetRetryInterval(int ms) {
  retryMs_ = ms;
  if (worker_)
    QMetaObject::invokeMethod(
        worker_, [w = worker_, ms] { w->SetRetryInterval(ms); }, Qt::QueuedConnection);
}

std::size_t CallRecorder::PendingCount() const { return journal_ ? journal_->PendingCount() : 0; }

void CallRecorder::Stop() {
  if (!worker_) return;
  // Every call handed over is on disk before anything else happens.
  journal_->Flush();
  // Queued behind every call already handed over, so those are recorded first. The store is
  // closed and destroyed on its own thread, where its timers live.
  QThread* home = thread();
  QMetaObject::invokeMethod(
      worker_,
      [w = worker_, home, t = thread_] {
        w->Close();
        w->moveToThread(home);
        t->quit();
      },
      Qt::QueuedConnection);
  bool finished = thread_->wait(QDeadlineTimer(kStopWaitMs));
  if (!finished) {
    // Still at work: stop after the call in hand; a database that does not answer keeps it.
    shared_->abort = true;
    finished = thread_->wait(QDeadlineTimer(1000));
  }
  if (finished) {
    delete worker_;
    delete thread_;
  } else {
    // The worker is inside a database call that may never return. It is left where it is
    // (with its thread) and told nobody listens; its call and all later ones are in the
    // journal for the next run.
    {
      std::lock_guard lock(shared_->mutex);
      shared_->owner = nullptr;
    }
    abandoned_ = true;
    if (log_)
      log_(text::kLogNoAnswer, "E", text::CallsKept(journal_->PendingCount(), journal_->Path()));
  }
  worker_ = nullptr;
  thread_ = nullptr;
  shared_.reset();
  // The worker's last log lines are queued for this thread; hand them over now.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
  if (finished) journal_.reset();
}
