#pragma once
// Waiting for I/O in tests: runs the Qt event loop until a condition holds. The timeout only
// bounds a hung test; it is generous and never a measurement.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 15000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}
