#pragma once
// Time is passed in, never read behind the caller's back, so that time-stamped texts, row
// keys and timers are testable without sleeping.

#include <QDateTime>
#include <chrono>
#include <cstdint>
#include <string>

class Clock {
 public:
  using SteadyTime = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  [[nodiscard]] virtual QDateTime Now() const = 0;  // local time
  // Time that only moves forward, for how long something took or waited; the local time may
  // be set back or jump with a time zone change.
  [[nodiscard]] virtual SteadyTime Steady() const = 0;
  // The same in milliseconds, for intervals kept as numbers.
  [[nodiscard]] std::int64_t SteadyMilliseconds() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Steady().time_since_epoch())
        .count();
  }
};

class SystemClock final : public Clock {
 public:
  // Local time to the millisecond. The zone's offset from UTC is looked up once a second and
  // per thread (an offset only changes on a second's boundary); in between the time is built
  // from that offset, which spares a busy line the zone lookup on every call.
  [[nodiscard]] QDateTime Now() const override;
  [[nodiscard]] SteadyTime Steady() const override { return std::chrono::steady_clock::now(); }
};

// The whole second of a time in milliseconds since the epoch, rounded down (before 1970 too).
[[nodiscard]] constexpr qint64 SecondOf(qint64 msSinceEpoch) {
  return msSinceEpoch >= 0 ? msSinceEpoch / 1000 : (msSinceEpoch - 999) / 1000;
}

// "yyyy/dd/mm  hh:nn:ss AM/PM": day before month, two blanks, 12-hour clock. The server's
// screen time (log, receive status, connections table).
[[nodiscard]] std::string ScreenTime(const QDateTime& t);
// "yyyy-mm-dd hh:nn:ss": times stored in the database.
[[nodiscard]] std::string DbTime(const QDateTime& t);
// "mmddhhnn": event time inside a call packet.
[[nodiscard]] std::string PacketTime(const QDateTime& t);

// Row keys: "%s:%06d" of the time as "yymmdd:hhnnss" and a per-program counter that starts
// at 0 and wraps at `modulus` (10000 in ringhub, 1000000 in sheetload).
class RowKeyCounter final {
 public:
  explicit RowKeyCounter(int modulus, int start = 0) : modulus_(modulus), counter_(start) {}
  // Reduces the counter modulo the modulus, uses that value, then adds 1.
  [[nodiscard]] std::string Next(const QDateTime& t);

 private:
  int modulus_;
  int counter_;
};
[[nodiscard]] std::string RowKey(const QDateTime& t, int n);
