// Call records by channel pair through the recorder: dialled calls share the incoming calls'
// key counter, extensions are not looked up, and state updates need the database.

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <algorithm>

#include "ringhub/core/callpipeline.h"
#include "ringhub/core/callrecorder.h"
#include "tests/support/ringhubtesting.h"

namespace {

using namespace ringhubtest;

const QDateTime kNow(QDate(2025, 12, 15), QTime(14, 23, 55));

std::string JournalIn(const QTemporaryDir& dir) {
  return dir.filePath("calls.journal").toStdString();
}

TEST(CallChannels, DialledCallsShareTheKeyCounterAndSkipExtensions) {
  auto journal = std::make_shared<StoreJournal>();
  std::vector<std::string> logs;
  QTemporaryDir dir;
  CallRecorder recorder(
      FakeStoreFactory(journal),
      [&](std::string_view s, std::string_view, std::string_view) { logs.emplace_back(s); },
      JournalIn(dir));
  recorder.Start(1);
  recorder.Record(MakeRingPacket("0212345678", kNow), kNow);
  recorder.RecordOutgoing({"2003", "07012345678", "u1", "SIP/a", "SIP/b"}, kNow);
  recorder.RecordOutgoing({"031-1234-5678", "07012345678", "u2", "SIP/c", "SIP/d"}, kNow);
  recorder.Stop();

  // The incoming call is written once its journal entry is on disk, so the rows may land in
  // another order than the calls came; their keys tell the order.
  auto inserted = journal->Read([](StoreJournal& j) { return j.inserted; });
  std::sort(inserted.begin(), inserted.end(),
            [](const CallRecord& a, const CallRecord& b) { return a.OID < b.OID; });
  ASSERT_EQ(inserted.size(), 3u);
  EXPECT_EQ(inserted[0].OID, "251215:142355:000000");
  EXPECT_EQ(inserted[1].OID, "251215:142355:000001");
  EXPECT_EQ(inserted[2].OID, "251215:142355:000002");
  EXPECT_EQ(inserted[1].SUBAL, "걸기");
  EXPECT_EQ(inserted[1].GUBUN, "부재");
  EXPECT_EQ(inserted[1].NAME, "내선");
  EXPECT_EQ(inserted[1].TELNO, "2003");
  EXPECT_EQ(inserted[1].CALLERSID, "u1");
  EXPECT_EQ(inserted[1].CALLERCHANNEL, "SIP/a");
  EXPECT_EQ(inserted[1].CALLEECHANNEL, "SIP/b");
  EXPECT_EQ(inserted[2].TELNO, "031)1234-5678");
  EXPECT_EQ(inserted[2].NAME, "미확인");
  // Only the incoming call was looked up by the caller lookup; the extension not at all.
  EXPECT_EQ(journal->Read([](StoreJournal& j) { return j.lookups.size(); }), 1u);
  EXPECT_TRUE(logs.empty());
}

TEST(CallChannels, StateUpdatesWithoutDatabaseAreLoggedAndSkipped) {
  auto journal = std::make_shared<StoreJournal>();
  StoreScript script;
  script.connect = [](int) { return ConnectResult::Failed; };
  std::vector<std::string> logs;
  QTemporaryDir dir;
  CallRecorder recorder(
      FakeStoreFactory(journal, script),
      [&](std::string_view s, std::string_view k, std::string_view) {
        logs.push_back(std::string(s) + "|" + std::string(k));
      },
      JournalIn(dir));
  recorder.Start(0);
  recorder.UpdateCallGubun("a", "b", "통화");  // recording off: nothing at all
  recorder.SetCsadmin2save(1);
  recorder.UpdateCallGubun("a", "b", "통화");
  recorder.CloseCall("a", "b", kNow);
  recorder.Stop();
  // Each update the database was away for is lost, and each loss is said.
  EXPECT_EQ(logs,
            (std::vector<std::string>(2, "ERROR : LOG 기록 실패 ( Database not connected )> |E")));
  EXPECT_EQ(journal->Read([](StoreJournal& j) { return j.connects; }), 2);
}

}  // namespace
