/*
 * Tests the time formatting helpers and the row-key builder and its wrapping counter against fixed
 * local times. It also checks that SystemClock's current time matches Qt's own local time in
 * several zones.
 */
#include "common/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>

namespace {

// Builds a local-time QDateTime, so the expected texts below do not depend on the zone.
QDateTime At(int y, int mo, int d, int h, int mi, int s) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

TEST(TimeTexts, AllFormats) {
  struct Case {
    QDateTime t;
    const char* screen;
    const char* db;
    const char* packet;
  };
  // Midnight reads 12 AM and noon reads 12 PM on screen. The screen form puts the day before the
  // month, while the packet form keeps only month, day, hour and minute.
  const Case cases[] = {
      {At(2025, 12, 15, 14, 23, 55), "2025/15/12  02:23:55 PM", "2025-12-15 14:23:55", "12151423"},
      {At(2025, 1, 5, 0, 7, 3), "2025/05/01  12:07:03 AM", "2025-01-05 00:07:03", "01050007"},
      {At(2025, 1, 5, 11, 59, 59), "2025/05/01  11:59:59 AM", "2025-01-05 11:59:59", "01051159"},
      {At(2025, 1, 5, 12, 0, 0), "2025/05/01  12:00:00 PM", "2025-01-05 12:00:00", "01051200"},
      {At(2025, 1, 5, 23, 9, 1), "2025/05/01  11:09:01 PM", "2025-01-05 23:09:01", "01052309"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScreenTime(c.t), c.screen) << c.db;
    EXPECT_EQ(DbTime(c.t), c.db);
    EXPECT_EQ(PacketTime(c.t), c.packet) << c.db;
  }
}

TEST(RowKeys, TimeAndCounter) {
  // The key is a two-digit year, month and day, then hour, minute and second, then the counter
  // padded to six digits.
  EXPECT_EQ(RowKey(At(2025, 12, 15, 14, 23, 55), 42), "251215:142355:000042");
  EXPECT_EQ(RowKey(At(2009, 3, 4, 5, 6, 7), 999999), "090304:050607:999999");
}

TEST(RowKeys, CounterStartsAtZeroAndWrapsAtTheModulus) {
  const QDateTime t = At(2025, 12, 15, 14, 23, 55);
  // With a modulus of 10000 the counter gives 0 through 9999, then starts again at 0.
  RowKeyCounter counter(10000);
  EXPECT_EQ(counter.Next(t), "251215:142355:000000");
  EXPECT_EQ(counter.Next(t), "251215:142355:000001");
  for (int i = 2; i < 9999; ++i) (void)counter.Next(t);
  EXPECT_EQ(counter.Next(t), "251215:142355:009999");
  EXPECT_EQ(counter.Next(t), "251215:142355:000000");
}

// The system clock builds its local time from an offset it looks up once a second; that
// offset must be the zone's, to the minute, whatever side of UTC the zone lies on.
TEST(SystemClockTime, SameInstantAndSameLocalFieldsAsQt) {
  // TZ applies to the whole process, so its value, or its absence, is kept to restore at the end.
  const char* saved = std::getenv("TZ");
  const std::optional<std::string> original =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  // The zones lie east and west of UTC, at a quarter-hour offset, and at UTC itself.
  for (const char* zone : {"Asia/Seoul", "America/New_York", "Asia/Kathmandu", "UTC"}) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    // A thread of its own: the clock keeps its offset per thread for the current second.
    std::thread([zone] {
      const SystemClock clock;
      const QDateTime before = QDateTime::currentDateTime();
      // Reading Qt's clock before and after brackets the instant that Now must fall in.
      const QDateTime now = clock.Now();
      const QDateTime after = QDateTime::currentDateTime();
      EXPECT_LE(before.toMSecsSinceEpoch(), now.toMSecsSinceEpoch()) << zone;
      EXPECT_LE(now.toMSecsSinceEpoch(), after.toMSecsSinceEpoch()) << zone;
      // Converting to local time must change neither the fields nor the offset, which shows that
      // Now already carries the zone's local time.
      const QDateTime local = now.toLocalTime();
      EXPECT_EQ(now.date(), local.date()) << zone;
      EXPECT_EQ(now.time(), local.time()) << zone;
      EXPECT_EQ(now.offsetFromUtc(), local.offsetFromUtc()) << zone;
    }).join();
  }
  if (original)
    ::setenv("TZ", original->c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
