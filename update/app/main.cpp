// update [--unattended] [--program-folder DIR]
//
// Brings the newest release from the maker's FTP server (system/version.ini) into Temp, checks
// it, unpacks it and runs its install script. With --unattended it runs without a window and
// exits 0 only when an update was installed or none was needed.

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QTimer>
#include <cstdio>
#include <string>

#include "common/clock.h"
#include "common/display.h"
#include "common/programfolder.h"
#include "update/app/cmdoptions.h"
#include "common/qttranslations.h"
#include "update/app/unattendedfront.h"
#include "update/core/curlftpclient.h"
#include "update/ui/updatemain.h"

namespace {

int RunUnattended(int argc, char* argv[], const std::string& programFolder) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("update");
  SystemClock clock;
  CurlFtpClient client;
  UnattendedFront front([](int code) { QCoreApplication::exit(code); });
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
  TfrmUpdatemain window(programFolder, client, clock);
  window.show();
  return app.exec();
}
