// screenshots PROGRAM DIR: renders every window of ringhub, sheetload or update, with realistic
// content, to PNG files in DIR. A development tool: the pictures' fakes (an FTP server that
// never answers, removable-drive checks that find none, silent prompts) stay out of the
// programs an office installs. Needs a display (scripts/screenshots.sh runs it under Xvfb).

#include <QApplication>
#include <QFont>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "common/commandline.h"
#include "common/display.h"
#include "common/qttranslations.h"
#include "sheetload/core/importmessages.h"
#include "tools/screenshots/ringhubpictures.h"
#include "tools/screenshots/sheetloadpictures.h"
#include "tools/screenshots/updatepictures.h"

int main(int argc, char* argv[]) {
  const cli::Parser parser("screenshots", {"ringhub|sheetload|update DIR"},
                           "Renders every window of one program to PNG files in DIR.", {}, 2);
  cli::Given given;
  const cli::Outcome outcome = parser.Parse(argc, argv, &given);
  if (outcome.kind != cli::Outcome::Run) return cli::Report(outcome);
  if (given.Words().size() != 2) return cli::Report(parser.Fail("a program and a folder, please"));
  const std::string program = given.Words()[0];
  const QString dir = QString::fromLocal8Bit(given.Words()[1]);
  if (program != "ringhub" && program != "sheetload" && program != "update")
    return cli::Report(parser.Fail("no such program: " + program));

  if (const DisplayCheck display = CheckDisplay(); !display.available) {
    std::fprintf(stderr, "screenshots: needs a display (%s); run it under xvfb-run\n",
                 display.reason.c_str());
    return 1;
  }
  QApplication app(argc, argv);
  InstallKoreanQtTranslations(app);
  if (program == "ringhub") {
    QCoreApplication::setApplicationName("ringhub");
    return RenderRinghubPictures(dir);
  }
  if (program == "sheetload") {
    QCoreApplication::setApplicationName(msg::kAppTitle);
    return RenderSheetloadPictures(dir.toLocal8Bit().toStdString());
  }
  // As update's own start sets it up; its window reads an empty program folder's defaults.
  QCoreApplication::setApplicationName("update");
  QApplication::setFont(QFont(QStringLiteral("NanumGothic"), 10));
  const QTemporaryDir programFolder;
  return RenderUpdatePictures(dir, programFolder.path().toLocal8Bit().toStdString());
}
