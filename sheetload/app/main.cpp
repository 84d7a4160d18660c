// sheetload RECALL | DEBUGING [--program-folder DIR]
// sheetload --print FILE
// sheetload DEBUGING --import FILE (--header | --map A=NAME,C=HPHONE,...) [--delete-all]
//           [--concern] [--from-row N] [--area-code 02] [--group TEXT] [--linefeed TEXT] [--labels]
//
// The window runs only when the suite's main program started it ("RECALL") or for testing
// ("DEBUGING"); after a "RECALL" start the main program is started again on close. --print and
// --import need no display.

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "common/clock.h"
#include "common/programfolder.h"
#include "common/qttranslations.h"
#include "common/removabledrive.h"
#include "sheetload/core/importcommand.h"
#include "sheetload/core/importmessages.h"
#include "sheetload/core/importsession.h"
#include "sheetload/core/printcommand.h"
#include "sheetload/ui/frmexcel2sivaro.h"
#include "sheetload/ui/importprompts.h"
#include "sheetload/ui/screenshots.h"

namespace {

bool HasOption(int argc, char* argv[], const char* name) {
  const std::size_t n = std::strlen(name);
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], name, n) == 0 && (argv[i][n] == '\0' || argv[i][n] == '=')) return true;
  return false;
}

int Fail(const std::string& text) {
  std::cerr << "sheetload: " << text << "\n";
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  // The command-line forms run without a display.
  const bool headless = HasOption(argc, argv, "--print") || HasOption(argc, argv, "--import");
  std::unique_ptr<QCoreApplication> app = headless ? std::make_unique<QCoreApplication>(argc, argv)
                                                   : std::make_unique<QApplication>(argc, argv);
  QCoreApplication::setApplicationName(msg::kAppTitle);
  InstallKoreanQtTranslations(*app);

  QCommandLineParser parser;
  parser.setApplicationDescription("Imports customer lists from spreadsheets into the customer table.");
  parser.addHelpOption();
  parser.addPositionalArgument("RECALL|DEBUGING", "Started by the main program, or for testing.");
  const QCommandLineOption folderOption("program-folder", "Folder holding system/address.ini.", "DIR");
  const QCommandLineOption printOption("print", "Print FILE's grid as TAB-separated UTF-8 text.", "FILE");
  const QCommandLineOption importOption("import", "Convert FILE into ADDR without a window.", "FILE");
  const QCommandLineOption headerOption("header", "Row 1 holds ADDR field names (an export of the main program).");
  const QCommandLineOption mapOption("map", "Sheet columns to ADDR fields, e.g. A=NAME,C=HPHONE.", "COLUMNS");
  const QCommandLineOption deleteOption("delete-all", "Delete every ADDR row first.");
  const QCommandLineOption concernOption("concern", "Build the relation lists afterwards.");
  const QCommandLineOption fromRowOption("from-row", "Start at sheet row N.", "N");
  const QCommandLineOption areaOption("area-code", "Area code for phone numbers without one.", "CODE");
  const QCommandLineOption groupOption("group", "Group name (CONCERN1) of every new row.", "TEXT");
  const QCommandLineOption linefeedOption("linefeed", "Marker that becomes a line break in MEMO.", "TEXT");
  const QCommandLineOption labelsOption("labels", "Mark rows with an address for mailing labels.");
  QCommandLineOption screenshotsOption("screenshots", "Render the windows into DIR.", "DIR");
  screenshotsOption.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOptions({folderOption, printOption, importOption, headerOption, mapOption, deleteOption,
                     concernOption, fromRowOption, areaOption, groupOption, linefeedOption,
                     labelsOption, screenshotsOption});
  parser.process(*app);

  if (parser.isSet(printOption))
    return PrintWorkbookCommand(parser.value(printOption).toStdString(), std::cout, std::cerr);
  if (parser.isSet(screenshotsOption) && !headless)
    return RenderScreenshots(parser.value(screenshotsOption).toStdString());

  const StartWords words = ParseStartWords(parser.positionalArguments());
  if (!words.MayRun()) return Fail("start with RECALL (from the main program) or DEBUGING (for testing)");

  const std::string programFolder = ProgramFolder(QCoreApplication::arguments());
  SystemClock clock;
  SysfsRemovableDriveCheck removable;

  if (parser.isSet(importOption)) {
    ImportCommand command;
    command.file = parser.value(importOption).toStdString();
    command.header = parser.isSet(headerOption);
    std::string error;
    if (parser.isSet(mapOption) && !ParseColumnMap(parser.value(mapOption).toStdString(), command.map, &error))
      return Fail(error);
    ConversionOptions& o = command.options;
    o.started = true;
    o.deleteAll = parser.isSet(deleteOption);
    o.buildConcern = parser.isSet(concernOption);
    if (parser.isSet(fromRowOption)) {
      bool number = false;
      o.startPosition = 1;
      o.currentRow = parser.value(fromRowOption).toInt(&number);
      if (!number) return Fail("--from-row: a row number from 1");
    }
    o.defaultAreaCode = parser.value(areaOption).toStdString();
    o.groupName = parser.value(groupOption).toStdString();
    o.lineFeedMarker = parser.value(linefeedOption).toStdString();
    o.labelFlag = parser.isSet(labelsOption);
    return RunImportCommand(command, programFolder, clock, removable, std::cout, std::cerr);
  }

  ImportSession session(programFolder, clock, removable);
  DialogPrompts prompts;
  int code = 0;
  {
    TfrmExcel2sivaro window(session, prompts);
    window.showMaximized();
    code = app->exec();
  }
  session.Disconnect();
  if (words.recall) StartMainProgram(programFolder);
  return code;
}
