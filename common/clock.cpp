#include "common/clock.h"

#include <chrono>
#include <cstdio>

namespace {

// Every field is printed with a fixed number of digits, so 32 bytes hold any of the texts.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace

std::string ScreenTime(const QDateTime& t) {
  const QDate d = t.date();
  const QTime time = t.time();
  const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
  return Format("%04d/%02d/%02d  %02d:%02d:%02d %s", d.year(), d.day(), d.month(), hour12,
                time.minute(), time.second(), time.hour() < 12 ? "AM" : "PM");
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
  return Format("%02d%02d%02d%02d", d.month(), d.day(), time.hour(), time.minute());
}

std::string RowKey(const QDateTime& t, int n) {
  const QDate d = t.date();
  const QTime time = t.time();
  return Format("%02d%02d%02d:%02d%02d%02d:%06d", d.year() % 100, d.month(), d.day(), time.hour(),
                time.minute(), time.second(), n);
}

std::string RowKeyCounter::Next(const QDateTime& t) {
  counter_ %= modulus_;
  const int n = counter_;
  ++counter_;
  return RowKey(t, n);
}
