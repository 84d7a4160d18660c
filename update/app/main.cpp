// update [--unattended] [--program-folder DIR]
//
// Brings the newest release from the maker's FTP server (system/version.ini) into Temp, checks
// it, unpacks it and runs its install script. With --unattended it runs without a window and
// exits 0 only when an update was installed or none was needed.
//
// SIGINT, SIGTERM and SIGHUP end it at any point: a running install script is ended with its
// process group, as at its deadline, before the program exits with 1.

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QTimer>
#include <cstdio>
#include <string>

#include "common/clock.h"
#include "common/display.h"
#include "common/programfolder.h"
#include "common/qttranslations.h"
#include "common/stopsignals.h"
#include "update/app/cmdoptions.h"
#include "update/app/unattendedfront.h"
#include "update/core/curlftpclient.h"
#include "update/ui/updatemain.h"

namespace {

constexpr int kStoppedExitCode = 1;

// A signal ends the event loop; the sequence, destroyed on the way out, ends the script.
void EndOnStopSignals(StopSignals& stopSignals) {
  QObject::connect(&stopSignals, &StopSignals::stopRequested, [] {
    std::fprintf(
        stderr,
        "update: ended by a signal; a running install script is ended with its process group\n");
    QCoreApplication::exit(kStoppedExitCode);
  });
}

int RunUnattended(int argc, char* argv[], const std::string& programFolder) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("update");
  SystemClock clock;
  CurlFtpClient client;
  UnattendedFront front([](int code) { QCoreApplication::exit(code); });
  // Before the sequence, so that a second signal while the script is ended finds it still here.
  StopSignals stopSignals;
  EndOnStopSignals(stopSignals);
  UpdateSequence sequence(programFolder, client, clock, front);
  QTimer::singleShot(0, &sequence, [&sequence] {
    sequence.FormShow();
    sequence.bcmdStartClick();
  });
  return app.exec();
}

}  // namespace

int main(int argc, char* argv[]) {
  const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
  if (parsed.outcome.kind != cli::Outcome::Run) return cli::Report(parsed.outcome);
  const CommandLine& commandLine = parsed.commandLine;
  // Before any thread starts: a stop signal waits for the event loop instead of killing the
  // updater half-way; a closed output (update | head) makes writes fail instead of killing it,
  // least of all while it waits for an install script.
  BlockStopSignals();
  const std::string programFolder = ProgramFolderFrom(commandLine.programFolder);
  if (commandLine.unattended) return RunUnattended(argc, argv, programFolder);

  // The window needs a display; without one the program says so instead of letting Qt abort.
  if (const DisplayCheck display = CheckDisplay(); !display.available) {
    std::fprintf(stderr, "update: the window needs a display (%s); --unattended runs without one\n",
                 display.reason.c_str());
    return 1;
  }
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName("update");
  // No application display name: the platform would append it to the window's caption.
  InstallKoreanQtTranslations(app);
  QApplication::setFont(QFont(QStringLiteral("NanumGothic"), 10));

  SystemClock clock;
  CurlFtpClient client;
  StopSignals stopSignals;
  EndOnStopSignals(stopSignals);
  TfrmUpdatemain window(programFolder, client, clock);
  window.show();
  return app.exec();
}
