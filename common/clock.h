#pragma once
// Time is passed in, never read behind the caller's back, so that time-stamped texts, row
// keys and timers are testable without sleeping.

#include <QDateTime>
#include <cstdint>
#include <string>

class Clock {
 public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual QDateTime Now() const = 0;  // local time
  // Milliseconds on a clock that only moves forward, whatever the wall clock is set to: for
  // intervals (how long since the last commit), never for texts. The system's steady clock
  // unless a clock of its own says otherwise.
  [[nodiscard]] virtual std::int64_t SteadyMilliseconds() const;
};

class SystemClock final : public Clock {
 public:
  [[nodiscard]] QDateTime Now() const override { return QDateTime::currentDateTime(); }
};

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
