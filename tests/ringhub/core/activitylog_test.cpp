/*
 * Tests ActivityLog's two bounded lists: the numbered activity log and the receive-status list,
 * each kept to its last 201 lines. Log lines carry a running number that outlives trimming and
 * clearing, and a subject padded by its code-page byte width. Receive lines carry a time text that
 * is reused within one second and offset. ClearPage empties only the list that belongs to the page
 * it is given.
 */
#include "ringhub/core/activitylog.h"

#include <gtest/gtest.h>

#include <string>

#include "common/clock.h"

namespace {

TEST(ActivityLogTest, KeepsTheLast201LinesNumberedOnwards) {
  ActivityLog log;
  // 250 writes are numbered 1 to 250, and only the last 201 stay, so the first kept line is 250 -
  // 201 + 1 = 50.
  for (int i = 0; i < 250; ++i) log.WriteLog("s", "*", std::to_string(i));
  ASSERT_EQ(log.LogLines().size(), 201u);
  // The number is right-aligned in four columns and followed by ". ", so 50 shows as "  50. ".
  EXPECT_EQ(log.LogLines().front().substr(0, 6), "  50. ");
  EXPECT_EQ(log.LogLines().back().substr(0, 6), " 250. ");

  const QDateTime t(QDate(2025, 12, 15), QTime(14, 23, 55));
  // Receive entries 0 to 249 keep only the last 201, so they run from [49] to [249].
  for (int i = 0; i < 250; ++i) log.WriteReceiveStatus(std::to_string(i), t);
  ASSERT_EQ(log.ReceiveLines().size(), 201u);
  EXPECT_EQ(log.ReceiveLines().front(), ScreenTime(t) + " [49]");
  // The screen time puts the day before the month and uses a 12-hour clock: 14:23:55 on 15
  // December shows as 2025/15/12  02:23:55 PM.
  EXPECT_EQ(log.ReceiveLines().back(), "2025/15/12  02:23:55 PM [249]");
}

// The time text is made once a second and reused; a new second, or the same instant in another
// zone offset, shows its own.
TEST(ActivityLogTest, ReceiveTimeFollowsTheSecondAndTheOffset) {
  ActivityLog log;
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(1765776235000, Qt::OffsetFromUTC, 9 * 3600);
  // These are the same second twice, the next second, that second at another offset, and an hour
  // earlier; only the first two may share text.
  const QDateTime times[] = {t, t.addMSecs(999), t.addMSecs(1000),
                             t.addMSecs(1000).toOffsetFromUtc(8 * 3600), t.addSecs(-3600)};
  for (const QDateTime& at : times) log.WriteReceiveStatus("x", at);
  ASSERT_EQ(log.ReceiveLines().size(), 5u);
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(log.ReceiveLines()[i], ScreenTime(times[i]) + " [x]") << i;
  EXPECT_EQ(log.ReceiveLines()[0], log.ReceiveLines()[1]);
  EXPECT_NE(log.ReceiveLines()[1], log.ReceiveLines()[2]);
}

TEST(ActivityLogTest, PadsTheSubjectByItsCodePageWidthAndNeverCutsIt) {
  struct Case {
    const char* subject;
    const char* expected;
  };
  const Case cases[] = {
      // Hangul takes two bytes in the code page: "< 시작 >" is 8 bytes wide.
      {"< 시작 >", "   1. < 시작 >            . *. d"},
      {"127.0.0.1", "   2. 127.0.0.1           . *. d"},
      {"ERROR : Database 기록 실패 > ", "   3. ERROR : Database 기록 실패 > . *. d"},
      {"", "   4.                     . *. d"},
  };
  ActivityLog log;
  for (const Case& c : cases) {
    log.WriteLog(c.subject, "*", "d");
    EXPECT_EQ(log.LogLines().back(), c.expected) << c.subject;
  }
}

// Each case starts from a fresh log holding one line in each list, so the expected flags show
// exactly which list the page clears.
TEST(ActivityLogTest, ClearEntryClearsOnlyTheListOfTheActivePage) {
  struct Case {
    ServerPage page;
    bool logCleared;
    bool receiveCleared;
  };
  const Case cases[] = {
      {ServerPage::Log, true, false},
      {ServerPage::ReceiveStatus, false, true},
      {ServerPage::Connections, false, false},
      {ServerPage::LgLines, false, false},
  };
  for (const Case& c : cases) {
    ActivityLog log;
    log.WriteLog("a", "*", "b");
    log.WriteReceiveStatus("c", QDateTime::currentDateTime());
    log.ClearPage(c.page);
    EXPECT_EQ(log.LogLines().empty(), c.logCleared) << static_cast<int>(c.page);
    EXPECT_EQ(log.ReceiveLines().empty(), c.receiveCleared) << static_cast<int>(c.page);
    // The counter goes on after a clear.
    log.WriteLog("a", "*", "b");
    // The number keeps going after a clear, so the line written after it is 2 whether or not the
    // log list was emptied.
    EXPECT_EQ(log.LogLines().back().substr(0, 6), "   2. ");
  }
}

}  // namespace
