/*
 * Turns QDateTime values into the suite's fixed-width time texts and row keys, and gives
 * SystemClock its local time built from a cached UTC offset. ScreenTime and PacketTime write their
 * digits by hand through PutDigits when the date and time are valid, and ScreenTime also needs the
 * year to fit four digits. Otherwise they fall back to snprintf through Format, which DbTime and
 * RowKey always use. RowKeyCounter::Next supplies the wrapping counter that RowKey puts after the
 * time.
 */
#include "common/clock.h"

#include <chrono>
#include <cstdio>
#include <limits>

namespace {

// Every field is printed with a fixed number of digits, so 32 bytes hold any of the texts.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  // A negative return from snprintf, which means an encoding error, gives an empty string.
  return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// `value` in `width` digits, zero-padded; the caller keeps it within them.
void PutDigits(std::string& out, int value, int width) {
  char digits[4];
  for (int i = width - 1; i >= 0; --i) {
    // Digits are filled from the right, so value 7 in width 2 gives "07"; digits beyond `width`
    // are dropped.
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, static_cast<std::size_t>(width));
}

}  // namespace

QDateTime SystemClock::Now() const {
  // The minimum value can never equal a real second, so the first call on each thread always looks
  // the offset up.
  thread_local qint64 offsetSecond = std::numeric_limits<qint64>::min();
  thread_local int offset = 0;
  const qint64 ms = QDateTime::currentMSecsSinceEpoch();
  const qint64 second = SecondOf(ms);
  if (second != offsetSecond) {
    // The offset is taken at the start of the whole second and reused for every millisecond in it.
    // For example, ms 1500 and ms 1999 both map to second 1.
    offset = QDateTime::fromSecsSinceEpoch(second).offsetFromUtc();
    offsetSecond = second;
  }
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offset);
}

std::string ScreenTime(const QDateTime& t) {
  const QDate d = t.date();
  const QTime time = t.time();
  int year = 0, month = 0, day = 0;
  d.getDate(&year, &month, &day);  // one calendar conversion for all three
  // Hour 0 shows as 12 and hour 13 as 1, while AM/PM is chosen from the 24-hour value, so hour 12
  // reads "12 PM".
  const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
  // Written digit by digit: this runs for every incoming call.
  if (d.isValid() && time.isValid() && year >= 0 && year <= 9999) {
    std::string text;
    text.reserve(24);
    PutDigits(text, year, 4);
    text += '/';
    PutDigits(text, day, 2);
    text += '/';
    PutDigits(text, month, 2);
    text += "  ";
    PutDigits(text, hour12, 2);
    text += ':';
    PutDigits(text, time.minute(), 2);
    text += ':';
    PutDigits(text, time.second(), 2);
    text += time.hour() < 12 ? " AM" : " PM";
    return text;
  }
  // This path covers an invalid date or time and a year outside 0..9999. Its day-before-month
  // order matches the fast path.
  return Format("%04d/%02d/%02d  %02d:%02d:%02d %s", year, day, month, hour12, time.minute(),
                time.second(), time.hour() < 12 ? "AM" : "PM");
}

std::string DbTime(const QDateTime& t) {
  const QDate d = t.date();
  const QTime time = t.time();
  return Format("%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), time.hour(),
                time.minute(), time.second());
}

std::string PacketTime(const QDateTime& t) {
  const QDate d = t.date();
  const QTime time = t.time();
  int year = 0, month = 0, day = 0;
  d.getDate(&year, &month, &day);
  if (!d.isValid() || !time.isValid())
    return Format("%02d%02d%02d%02d", month, day, time.hour(), time.minute());
  std::string text;
  text.reserve(8);
  PutDigits(text, month, 2);
  PutDigits(text, day, 2);
  PutDigits(text, time.hour(), 2);
  PutDigits(text, time.minute(), 2);
  return text;
}

std::string RowKey(const QDateTime& t, int n) {
  const QDate d = t.date();
  const QTime time = t.time();
  // Only the year's last two digits are kept; `n` is zero-padded to at least six digits.
  return Format("%02d%02d%02d:%02d%02d%02d:%06d", d.year() % 100, d.month(), d.day(), time.hour(),
                time.minute(), time.second(), n);
}

std::string RowKeyCounter::Next(const QDateTime& t) {
  // The counter is reduced before it is used, so a `start` at or above the modulus still yields a
  // key in range. With modulus 10000 and counter 9999, this key gets 9999 and the counter becomes
  // 10000; the next call reduces that to 0.
  counter_ %= modulus_;
  const int n = counter_;
  ++counter_;
  return RowKey(t, n);
}
