#pragma once
// The one clock of the tests: it stands still at a set time (15 December 2025, 14:23:55 unless
// told otherwise) and moves only when the test moves it. Advancing moves its steady time along;
// setting the local time leaves the steady time where it is, as a changed system clock would.

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <utility>

#include "common/clock.h"

class FakeClock final : public Clock {
 public:
  explicit FakeClock(QDateTime now = QDateTime(QDate(2025, 12, 15), QTime(14, 23, 55)))
      : now_(std::move(now)) {}
  [[nodiscard]] QDateTime Now() const override { return now_; }
  [[nodiscard]] SteadyTime Steady() const override { return steady_; }
  void Set(QDateTime now) { now_ = std::move(now); }
  void Advance(int seconds) { AdvanceMs(qint64{seconds} * 1000); }
  void AdvanceMs(qint64 ms) {
    now_ = now_.addMSecs(ms);
    steady_ += std::chrono::milliseconds(ms);
  }

 private:
  QDateTime now_;
  SteadyTime steady_{std::chrono::hours(1000)};
};
