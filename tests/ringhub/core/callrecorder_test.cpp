/*
 * Tests CallRecorder end to end over a fake store whose journal and script decide what connect,
 * lookup and insert do. Calls are handed over with Record, and Stop finishes pending work before
 * closing. Results are read afterwards from the shared StoreJournal, the log lines and the
 * csadmin2saveCleared count. The call journal file on disk is reopened separately to see what a
 * next run would find. Reopening the same journal path with a new recorder plays the part of the
 * next run.
 */
#include "ringhub/core/callrecorder.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <QThread>

#include "common/db/database.h"
#include "ringhub/core/callpipeline.h"
#include "tests/support/ringhubtesting.h"

namespace {

using namespace ringhubtest;

// Defaulted equality lets whole vectors of log lines be compared at once, and the stream operator
// lets gtest print them on a mismatch.
struct LogLine {
  std::string subject, kind, detail;
  friend bool operator==(const LogLine&, const LogLine&) = default;
};

std::ostream& operator<<(std::ostream& os, const LogLine& l) {
  return os << "[" << l.subject << "|" << l.kind << "|" << l.detail << "]";
}

const QDateTime kCallTime(QDate(2025, 12, 15), QTime(14, 23, 55));

class CallRecorderTest : public ::testing::Test {
 protected:
  // A recorder over a fake store; `journalPath` empty: a fresh journal file.
  void Make(StoreScript script = {}, std::string journalPath = {}) {
    // With an empty path a new temporary folder is made and kept alive in folders_, so its journal
    // lasts until the test ends. Passing an earlier journalPath_ reuses that file instead.
    if (journalPath.empty()) {
      folders_.push_back(std::make_unique<QTemporaryDir>());
      journalPath = folders_.back()->filePath("calls.journal").toStdString();
    }
    journalPath_ = journalPath;
    // The fake store writes into journal_, which the test keeps, so inserts and connect counts
    // stay readable after the recorder has stopped.
    recorder_ = std::make_unique<CallRecorder>(
        FakeStoreFactory(journal_, std::move(script)),
        [this](std::string_view s, std::string_view k, std::string_view d) {
          // Log lines must come back to the recorder owner's thread.
          EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
          lines_.push_back({std::string(s), std::string(k), std::string(d)});
        },
        journalPath);
    // Counts each time the recorder signals that recording was switched off.
    QObject::connect(recorder_.get(), &CallRecorder::csadmin2saveCleared, [this] { ++cleared_; });
  }
  // The keys still waiting in the journal file, as the next run reads it.
  std::vector<std::string> WaitingKeys() {
    // A separate CallJournal opened on the same file sees only what is on disk, not the recorder's
    // memory.
    CallJournal journal(journalPath_);
    EXPECT_TRUE(journal.Open());
    std::vector<std::string> keys;
    for (const JournalEntry& e : journal.Pending()) keys.push_back(e.key);
    return keys;
  }
  void Call(std::string_view number) {
    recorder_->Record(MakeRingPacket(number, kCallTime), kCallTime);
  }
  std::vector<CallRecord> Inserted() {
    return journal_->Read([](StoreJournal& j) { return j.inserted; });
  }

  std::vector<std::unique_ptr<QTemporaryDir>> folders_;
  std::string journalPath_;
  std::shared_ptr<StoreJournal> journal_ = std::make_shared<StoreJournal>();
  std::unique_ptr<CallRecorder> recorder_;
  std::vector<LogLine> lines_;
  int cleared_ = 0;
};

TEST_F(CallRecorderTest, RecordsCallsInOrderWithTheCustomerFound) {
  StoreScript script;
  // Only "02)1234-5678" is found. The third call, "212345678", is completed to that number and
  // finds the same customer.
  script.lookup = [](CallerInfo& info, std::string_view phone) {
    info = CallerInfo{};
    info.NAME = "미확인";
    if (phone != "02)1234-5678") return false;
    info.OID = "A1";
    info.USERID = "kim ";
    info.NAME = "김철수";
    info.OFFICE = "역삼";
    info.MULGUN = "아파트";
    info.GUBUN2 = "매매";
    info.role = 1;
    info.roleText = "매도.임대인";
    return true;
  };
  Make(script);
  recorder_->Start(1);
  Call("0212345678");
  Call("01099998888");
  Call("212345678");
  // Stop finishes what was handed over before it closes the database.
  recorder_->Stop();

  const std::vector<CallRecord> rows = Inserted();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].OID, "251215:142355:000000");
  EXPECT_EQ(rows[1].OID, "251215:142355:000001");
  EXPECT_EQ(rows[2].OID, "251215:142355:000002");
  EXPECT_EQ(rows[0].NAME, "김철수");
  EXPECT_EQ(rows[0].NAMEMODE, "매도.임대인");
  EXPECT_EQ(rows[0].USERID, "kim ");
  EXPECT_EQ(rows[0].ADDROID, "A1");
  EXPECT_EQ(rows[0].OFFICE, "역삼");
  EXPECT_EQ(rows[0].MULGUN, "아파트");
  EXPECT_EQ(rows[0].GUBUN2, "매매");
  EXPECT_EQ(rows[0].SUBAL, "수신");
  EXPECT_EQ(rows[1].TELNO, "010)9999-8888");
  EXPECT_EQ(rows[1].NAME, "미확인");
  EXPECT_EQ(rows[1].USERID, "");
  EXPECT_EQ(rows[1].NAMEMODE, "");
  EXPECT_EQ(rows[2].NAME, "김철수");
  EXPECT_TRUE(lines_.empty());
  // Three calls share one connect and one disconnect.
  EXPECT_EQ(journal_->Read([](StoreJournal& j) { return j.connects; }), 1);
  EXPECT_EQ(journal_->Read([](StoreJournal& j) { return j.disconnects; }), 1);
}

TEST_F(CallRecorderTest, FailuresAreLoggedAndTheCallSkipped) {
  struct Case {
    const char* name;
    std::function<void(StoreScript&)> setUp;
    std::vector<LogLine> lines;  // for two calls from 0212345678
    std::size_t inserted;
    int cleared;
    std::size_t waiting;  // calls left in the journal for the next run
  };
  const LogLine notConnected{"ERROR : 자료 검색 실패 ( Database not connected )> ", "E",
                             "from Ring data"};
  // Expected log lines are for the two calls; waiting counts the calls left in the journal file
  // after Stop.
  const std::vector<Case> cases = {
      {"local database: said once, recording off",
       [](StoreScript& s) { s.connect = [](int) { return ConnectResult::NotClientServer; }; },
       {notConnected},
       0,
       1,
       2},
      {"server unreachable: said once for the outage, both calls kept",
       [](StoreScript& s) { s.connect = [](int) { return ConnectResult::Failed; }; },
       {notConnected},
       0,
       0,
       2},
      {"lookup error: logged, that record skipped",
       [](StoreScript& s) {
         // The flag is shared between copies of the lambda, so only the first lookup throws and
         // the second call is written.
         auto failed = std::make_shared<bool>(false);
         s.lookup = [failed](CallerInfo& info, std::string_view) -> bool {
           info = CallerInfo{};
           if (!*failed) {
             *failed = true;
             throw DatabaseError("Dynamic SQL Error");
           }
           return false;
         };
       },
       {{"ERROR : 자료 검색 실패 > ", "E", "Dynamic SQL Error"}},
       1,
       0,
       0},
      {"insert error: logged with the database's reason, that record given up",
       [](StoreScript& s) { s.insert = [](CallRecord&) { throw DatabaseError("violation"); }; },
       {{"ERROR : Database 기록 실패 > ", "E", "02)1234-5678 : violation"},
        {"ERROR : Database 기록 실패 > ", "E", "02)1234-5678 : violation"}},
       0,
       0,
       0},
      {"link lost in the lookup and not back for the insert: kept, said once",
       [](StoreScript& s) {
         // The first connect succeeds and every later one fails, so the link cannot return once
         // the lookup has lost it.
         auto calls = std::make_shared<int>(0);
         s.connect = [calls](int) {
           return ++*calls == 1 ? ConnectResult::Connected : ConnectResult::Failed;
         };
         s.loseLinkOnLookup = true;
       },
       {{"ERROR : 수신 기록 실패 ( Database not connected )> ", "E", "02)1234-5678"}},
       0,
       0,
       2},
  };
  // Each case gets a fresh store journal, fresh log lines and cleared count, and a new recorder
  // with its own journal file.
  for (const Case& c : cases) {
    journal_ = std::make_shared<StoreJournal>();
    lines_.clear();
    cleared_ = 0;
    StoreScript script;
    c.setUp(script);
    Make(script);
    recorder_->Start(1);
    Call("0212345678");
    Call("0212345678");
    recorder_->Stop();
    EXPECT_EQ(lines_, c.lines) << c.name;
    EXPECT_EQ(Inserted().size(), c.inserted) << c.name;
    EXPECT_EQ(cleared_, c.cleared) << c.name;
    EXPECT_EQ(WaitingKeys().size(), c.waiting) << c.name;
  }
}

// Calls of an outage wait in the journal, are written in order once the database is back, and
// outlive the run: the next one writes what this one could not.
TEST_F(CallRecorderTest, CallsOfAnOutageAreWrittenInOrderWhenTheDatabaseIsBack) {
  // The flag is atomic because the test thread sets it while connect is called from the recorder's
  // work, which runs away from the thread that owns the log.
  auto up = std::make_shared<std::atomic<bool>>(false);
  StoreScript script;
  script.connect = [up](int) { return *up ? ConnectResult::Connected : ConnectResult::Failed; };
  Make(script);
  recorder_->Start(1);
  for (const char* number : {"0212345678", "0311234567"}) Call(number);
  recorder_->Stop();
  EXPECT_EQ(WaitingKeys(),
            (std::vector<std::string>{"251215:142355:000000", "251215:142355:000001"}));
  EXPECT_TRUE(Inserted().empty());

  // The next run: still away at first, back after a while without any new call.
  const std::string journal = journalPath_;
  Make(script, journal);
  // A short retry interval lets the waiting calls go out without a new call.
  recorder_->SetRetryInterval(20);
  recorder_->Start(1);
  Call("01012345678");
  // The two lines are the outage messages of the first and the second run.
  ASSERT_TRUE(WaitUntil([&] { return lines_.size() == 2; }));
  *up = true;
  // The two calls from the first run and this run's call are all written. This run's call got key
  // 000002, going on from the last key the journal handed out.
  ASSERT_TRUE(WaitUntil([&] { return Inserted().size() == 3; }));
  Call("01099998888");
  recorder_->Stop();

  const std::vector<CallRecord> rows = Inserted();
  ASSERT_EQ(rows.size(), 4u);
  const char* const expected[][2] = {{"251215:142355:000000", "02)1234-5678"},
                                     {"251215:142355:000001", "031) 123-4567"},
                                     {"251215:142355:000002", "010)1234-5678"},
                                     {"251215:142355:000003", "010)9999-8888"}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].OID, expected[i][0]);
    EXPECT_EQ(rows[i].TELNO, expected[i][1]);
  }
  // Each run's outage said so once.
  EXPECT_EQ(lines_.size(), 2u);
  EXPECT_TRUE(WaitingKeys().empty());
}

// A call made while recording is off takes no key: the first recorded call still gets 000000.
TEST_F(CallRecorderTest, RecordingSwitchedOffTouchesNoDatabase) {
  Make();
  recorder_->Start(0);
  Call("0212345678");
  recorder_->SetCsadmin2save(1);
  Call("0311234567");
  recorder_->Stop();
  const std::vector<CallRecord> rows = Inserted();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].TELNO, "031) 123-4567");
  EXPECT_EQ(rows[0].OID, "251215:142355:000000");
}

}  // namespace
