#include "update/app/unattendedfront.h"

#include <cstdio>

#include "update/core/updatetexts.h"

// Exit codes: 0 for installed or no update, 1 for failed, 2 for refused, and 3 for a missing or
// failing install script. Any other value falls through to 1.
int UnattendedFront::ExitCode(UpdateOutcome outcome) {
  switch (outcome) {
    case UpdateOutcome::Installed:
    case UpdateOutcome::NoUpdate:
      return 0;
    case UpdateOutcome::ScriptFailed:
    case UpdateOutcome::NoScript:
      return 3;
    case UpdateOutcome::Refused:
      return 2;
    case UpdateOutcome::Failed:
      return 1;
  }
  return 1;
}

void UnattendedFront::Print(const QString& line) {
  // The output is flushed after each line, so a script reading the pipe sees progress as it comes.
  std::fprintf(stdout, "%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

void UnattendedFront::ShowInstalledVersion(const QString& text) {
  Print(QStringLiteral("현재버젼 : ") + text);
}

void UnattendedFront::ShowNewVersion(const QString& text) {
  Print(QStringLiteral("New Version: ") + text);
}

void UnattendedFront::ShowStatus(const QString& text) {
  // A status equal to the last one printed is dropped.
  if (text == lastStatus_) return;
  // Speed lines at most once a second; every other status as it comes.
  if (text.startsWith(QString::fromUtf8(kTextSpeed))) {
    // The timer starts invalid, so the first speed line always prints; later ones need 1000 ms to
    // pass. A speed line dropped here leaves lastStatus_ as it was.
    if (speedShown_.isValid() && speedShown_.elapsed() < 1000) return;
    speedShown_.start();
  }
  lastStatus_ = text;
  Print(text);
}

void UnattendedFront::ShowMessage(const QString& text) { Print(text); }

void UnattendedFront::ShowWaitingPanel() { Print(QStringLiteral("upgrade1.bat 실행")); }

void UnattendedFront::ShowCompletion(bool succeeded, const QString& reason) {
  Print(QString::fromUtf8(succeeded ? kTextCompleted : kTextFailed));
  // The reason is printed only when it differs from the last status, so a failure already shown as
  // a status does not appear twice.
  if (!succeeded && !reason.isEmpty() && reason != lastStatus_) Print(reason);
}

void UnattendedFront::Finished(UpdateOutcome outcome, const QString& detail) {
  const int code = ExitCode(outcome);
  // Only a nonzero outcome writes its detail to stderr. The callback then gets the code, which
  // ends the event loop in unattended runs.
  if (code != 0 && !detail.isEmpty()) {
    std::fprintf(stderr, "update: %s\n", detail.toUtf8().constData());
    std::fflush(stderr);
  }
  finished_(code);
}
