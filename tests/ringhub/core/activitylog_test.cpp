#include "ringhub/core/activitylog.h"

#include <gtest/gtest.h>

#include <string>

#include "common/clock.h"

namespace {

TEST(ActivityLogTest, KeepsTheLast201LinesNumberedOnwards) {
  ActivityLog log;
  for (int i = 0; i < 250; ++i) log.WriteLog("s", "*", std::to_string(i));
  ASSERT_EQ(log.LogLines().size(), 201u);
  EXPECT_EQ(log.LogLines().front().substr(0, 6), "  50. ");
  EXPECT_EQ(log.LogLines().back().substr(0, 6), " 250. ");

  const QDateTime t(QDate(2025, 12, 15), QTime(14, 23, 55));
  for (int i = 0; i < 250; ++i) log.WriteReceiveStatus(std::to_string(i), t);
  ASSERT_EQ(log.ReceiveLines().size(), 201u);
  EXPECT_EQ(log.ReceiveLines().front(), ScreenTime(t) + " [49]");
  EXPECT_EQ(log.ReceiveLines().back(), "2025/15/12  02:23:55 PM [249]");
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
    EXPECT_EQ(log.LogLines().back().substr(0, 6), "   2. ");
  }
}

}  // namespace
