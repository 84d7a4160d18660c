// sheetload RECALL | DEBUGING [--program-folder DIR]
// sheetload --print FILE
// sheetload DEBUGING --import FILE (--header | --map A=NAME,C=HPHONE,...) [--delete-all]
//           [--concern] [--from-row N] [--area-code 02] [--group TEXT] [--linefeed TEXT] [--labels]
//           [--dry-run] [--reject-report PATH]
// sheetload DEBUGING --undo-last [--program-folder DIR]
//           (the whole command line: sheetload/app/cmdoptions.h)
//
// The window runs only when the suite's main program started it ("RECALL") or for testing
// ("DEBUGING"); after a "RECALL" start the main program is started again on close. --print,
// --import and --undo-last need no display; without one the window says so and ends with 1.

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <memory>

#include "common/clock.h"
#include "common/display.h"
#include "common/programfolder.h"
#include "common/qttranslations.h"
#include "common/removabledrive.h"
#include "common/stopsignals.h"
#include "sheetload/app/cmdoptions.h"
#include "sheetload/core/importcommand.h"
#include "sheetload/core/importmessages.h"
#include "sheetload/core/importsession.h"
#include "sheetload/core/printcommand.h"
#include "sheetload/core/undocommand.h"
#include "sheetload/ui/frmexcel2sivaro.h"
#include "sheetload/ui/importprompts.h"

namespace {

int Fail(const std::string& text) {
  std::cerr << "sheetload: " << text << "\n";
  return 2;
}

// The window needs a display; without one the program says so instead of letting Qt abort.
bool DisplayAnswers(const char* forWhat) {
  const DisplayCheck display = CheckDisplay();
  if (!display.available)
    std::cerr << "sheetload: " << forWhat << " needs a display (" << display.reason
              << "); --print and --import run without one\n";
  return display.available;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Before anything starts a thread (Qt, the database client): every thread inherits the mask.
  // Whatever became of the output (a pipe whose reader went away), printing fails, not the
  // program (SIGPIPE ignored): an import never stops half-way for a closed progress pipe.
  BlockStopSignals();
  const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
  if (parsed.outcome.kind != cli::Outcome::Run) return cli::Report(parsed.outcome);
  const CommandLine& commandLine = parsed.commandLine;
  // Only the window takes the stop signals through its event loop.
  if (commandLine.print || commandLine.undoLast || commandLine.import) UnblockStopSignals();

  if (commandLine.print) {
    const QCoreApplication app(argc, argv);
    return PrintWorkbookCommand(commandLine.printFile, std::cout, std::cerr);
  }

  QStringList wordList;
  for (const std::string& word : commandLine.words) wordList << QString::fromLocal8Bit(word);
  const StartWords words = ParseStartWords(wordList);
  if (!words.MayRun())
    return Fail("start with RECALL (from the main program) or DEBUGING (for testing)");

  const std::string programFolder = ProgramFolderFrom(commandLine.programFolder);
  SystemClock clock;
  SysfsRemovableDriveCheck removable;

  if (commandLine.undoLast) {
    const QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(msg::kAppTitle);
    return RunUndoCommand(programFolder, removable, std::cout, std::cerr);
  }
  if (commandLine.import) {
    const QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(msg::kAppTitle);
    return RunImportCommand(commandLine.importCommand, programFolder, clock, removable, std::cout,
                            std::cerr);
  }

  if (!DisplayAnswers("the window")) return 1;
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(msg::kAppTitle);
  InstallKoreanQtTranslations(app);
  ImportSession session(programFolder, clock, removable);
  DialogPrompts prompts(programFolder, removable);
  StopSignals stopSignals;
  bool stopped = false;
  // exit, not quit: it ends an open message box's loop too, and asks no window first.
  QObject::connect(&stopSignals, &StopSignals::stopRequested, &app, [&stopped] {
    stopped = true;
    QCoreApplication::exit(0);
  });
  int code = 0;
  {
    TfrmExcel2sivaro window(session, prompts);
    window.showMaximized();
    code = app.exec();
  }
  session.Disconnect();
  // A stop from outside (a logout, a service manager) is not the user closing the window: the
  // main program is not started again.
  if (words.recall && !stopped) StartMainProgram(programFolder);
  return code;
}
