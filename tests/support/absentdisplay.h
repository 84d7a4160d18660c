#pragma once
// An X display name that nothing answers on, for starting a window program as on a PC whose
// DISPLAY names an X server that is gone (a closed remote session, a stopped Xvfb).

#include <QFile>
#include <QString>

inline QString AbsentXDisplay() {
  for (int n = 473;; ++n) {
    if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
      return QStringLiteral(":%1").arg(n);
  }
}
