// update [--unattended] [--program-folder DIR]
//
// Brings the newest release from the maker's FTP server (system/version.ini) into Temp, checks
// it, unpacks it and runs its install script. With --unattended it runs without a window and
// exits 0 only when an update was installed or none was needed.

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFont>
#include <QTimer>
#include <cstring>
#include <memory>

#include "common/clock.h"
#include "common/programfolder.h"
#include "common/qttranslations.h"
#include "update/app/screenshots.h"
#include "update/app/unattendedfront.h"
#include "update/core/curlftpclient.h"
#include "update/ui/updatemain.h"

namespace {

bool HasArgument(int argc, char* argv[], const char* name) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return true;
  }
  return false;
}

void ParseCommandLine(const QCoreApplication& app, QString* screenshots) {
  QCommandLineParser parser;
  parser.setApplicationDescription("Updater: fetches, checks, unpacks and installs a newer release.");
  parser.addHelpOption();
  const QCommandLineOption unattended("unattended", "Run without a window; print progress; exit 0 when up to date.");
  const QCommandLineOption folder("program-folder", "Folder holding system/version.ini and Temp/.", "DIR");
  QCommandLineOption pictures("screenshots", "Render every panel of the window to PNG files in DIR.", "DIR");
  pictures.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOptions({unattended, folder, pictures});
  parser.process(app);
  if (screenshots) *screenshots = parser.value(pictures);
}

int RunUnattended(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("update");
  ParseCommandLine(app, nullptr);
  SystemClock clock;
  CurlFtpClient client;
  UnattendedFront front([](int code) { QCoreApplication::exit(code); });
  UpdateSequence sequence(ProgramFolder(QCoreApplication::arguments()), client, clock, front);
  QTimer::singleShot(0, &sequence, [&sequence] {
    sequence.FormShow();
    sequence.bcmdStartClick();
  });
  return app.exec();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (HasArgument(argc, argv, "--unattended")) return RunUnattended(argc, argv);

  QApplication app(argc, argv);
  QCoreApplication::setApplicationName("update");
  // No application display name: the platform would append it to the window's caption.
  InstallKoreanQtTranslations(app);
  QApplication::setFont(QFont(QStringLiteral("NanumGothic"), 10));
  QString screenshots;
  ParseCommandLine(app, &screenshots);
  const std::string programFolder = ProgramFolder(QCoreApplication::arguments());
  if (!screenshots.isEmpty()) return RenderScreenshots(screenshots, programFolder);

  SystemClock clock;
  CurlFtpClient client;
  TfrmUpdatemain window(programFolder, client, clock);
  window.show();
  return app.exec();
}
