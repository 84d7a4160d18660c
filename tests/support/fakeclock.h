#pragma once
// The one clock of the tests: it stands still at a set time (15 December 2025, 14:23:55 unless
// told otherwise) and moves only when the test moves it. Its steady time moves with Advance and
// AdvanceMs, not with Set (a wall clock set back or forward).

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
  [[nodiscard]] std::int64_t SteadyMilliseconds() const override { return steadyMs_; }
  void Set(QDateTime now) { now_ = std::move(now); }
  void Advance(int seconds) {
    now_ = now_.addSecs(seconds);
    steadyMs_ += seconds * 1000LL;
  }
  void AdvanceMs(qint64 ms) {
    now_ = now_.addMSecs(ms);
    steadyMs_ += ms;
  }

 private:
  QDateTime now_;
  std::int64_t steadyMs_ = 0;
};
