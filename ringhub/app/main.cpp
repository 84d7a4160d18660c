// ringhub [--headless] [--program-folder DIR] [--close] [--ring NUMBER]
//
// Runs the call server, once per user: with its window when there is a display, else (or with
// --headless) printing its log to standard output. A second start brings the running one to
// the front and ends; --close ends the running one; --ring hands it a test call for NUMBER, as
// if the caller-ID box had reported it. (Pictures of the windows: tools/screenshots.)

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "common/clock.h"
#include "common/programfolder.h"
#include "common/qttranslations.h"
#include "common/removabledrive.h"
#include "common/stopsignals.h"
#include "ringhub/app/boardkeycommand.h"
#include "ringhub/app/cmdoptions.h"
#include "ringhub/app/frontchoice.h"
#include "ringhub/app/headlessfront.h"
#include "ringhub/app/windowfront.h"
#include "ringhub/board/callboard.h"
#include "ringhub/core/ringhubserver.h"
#include "ringhub/core/singleinstance.h"
#include "ringhub/sources/devicefactory.h"
#include "ringhub/sources/providersources.h"

namespace {

int SendOrComplain(const QByteArray& message) {
  QString why;
  if (SingleInstance::SendToPrimary(message, {}, &why)) return 0;
  std::fprintf(stderr, "ringhub: no running ringhub to tell (%s)\n", qPrintable(why));
  return 1;
}

// Makes this process the one ringhub of its user; nullopt to go on, else the exit code: another
// ringhub runs (brought to the front, and left the work) or the lock cannot be had.
std::optional<int> BecomePrimary(SingleInstance& instance) {
  if (instance.TryBecomePrimary()) return std::nullopt;
  if (!instance.ErrorText().isEmpty()) {
    std::fprintf(stderr, "ringhub: %s\n", qPrintable(instance.ErrorText()));
    return 1;
  }
  // One that holds the lock but does not take the message is reported, not silently trusted to
  // be there.
  if (SingleInstance::SendToPrimary(SingleInstance::kRestoreMessage)) return 0;
  std::fprintf(stderr, "ringhub: another ringhub holds the lock but cannot be reached\n");
  return 1;
}

// Closes the server after the event loop ended and gives the exit code.
int EndRun(RinghubServer& server, HeadlessFront* headless, int code) {
  server.FormDestroy();
  // The shutdown lines are on standard output before anything can end the process.
  if (headless) headless->Flush();
  if (server.Recorder().Abandoned()) {
    // The call recorder is stuck in a database call on a server that does not answer; its
    // calls are in the journal. Normal process exit would run the client library's shutdown,
    // which waits for that call, so end here.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
  }
  return code;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Before anything starts a thread (Qt, the database client): every thread inherits the mask.
  BlockStopSignals();
  // Without TZ the C library looks at /etc/localtime again on every reading of the local
  // clock, several times per call; naming the same file once spares those system calls. A
  // change of the system's time zone then takes effect at the next start.
  if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
  const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
  if (parsed.outcome.kind != cli::Outcome::Run) return cli::Report(parsed.outcome);
  const CommandLine& commandLine = parsed.commandLine;
  if (commandLine.boardKey) return RunBoardKeyCommand(ProgramFolderFrom(commandLine.programFolder));
  if (commandLine.close || commandLine.ring) {
    UnblockStopSignals();
    const QCoreApplication app(argc, argv);
    if (commandLine.close) return SendOrComplain(SingleInstance::kCloseMessage);
    return SendOrComplain("ring " + QByteArray::fromStdString(commandLine.ringNumber));
  }

  const FrontChoice front = ChooseFront(commandLine);
  std::unique_ptr<QCoreApplication> app;
  if (front.window)
    app = std::make_unique<QApplication>(argc, argv);
  else
    app = std::make_unique<QCoreApplication>(argc, argv);
  QCoreApplication::setApplicationName("ringhub");
  InstallKoreanQtTranslations(*app);

  SingleInstance instance;
  if (const std::optional<int> code = BecomePrimary(instance)) return *code;

  if (front.noDisplay)
    std::fprintf(stderr, "ringhub: no display; running headless (%s)\n",
                 front.whyNoDisplay.c_str());

  SystemClock clock;
  SysfsRemovableDriveCheck removable;
  RinghubServer server(ProgramFolderFrom(commandLine.programFolder), clock, removable);
  std::unique_ptr<HeadlessFront> headless;
  std::unique_ptr<WindowFront> window;
  if (front.window) {
    window = std::make_unique<WindowFront>(server, instance);
  } else {
    headless = std::make_unique<HeadlessFront>(server);
    QObject::connect(&instance, &SingleInstance::closeRequested, app.get(),
                     &QCoreApplication::quit);
  }
  DeviceSide device = CreateDeviceSide(server);
  if (window) window->SetKtSource(&device.providers->Kt());
  server.SetDevice(std::move(device.connector));
  CallBoard board(server, removable);

  // exit, not quit: a quit first asks the windows to close, and the main window only hides in
  // the tray when asked.
  StopSignals stopSignals;
  QObject::connect(&stopSignals, &StopSignals::stopRequested, app.get(),
                   [] { QCoreApplication::exit(0); });
  QObject::connect(&instance, &SingleInstance::commandReceived, &server,
                   [&server](const QByteArray& message) {
                     static const QByteArray kRing = "ring ";
                     if (message.startsWith(kRing))
                       server.InjectRing(message.mid(kRing.size()).trimmed().toStdString());
                   });

  server.FormCreate();
  board.Apply();
  if (window) window->Start();
  const int code = app->exec();
  board.Stop();
  return EndRun(server, headless.get(), code);
}
