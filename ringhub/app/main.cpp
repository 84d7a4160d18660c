// ringhub [--headless] [--program-folder DIR] [--close] [--ring NUMBER]
//
// Runs the call server, once per user. A second start brings the running one to the front and
// ends; --close ends the running one; --ring hands it a test call for NUMBER, as if the
// caller-ID box had reported it.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "common/clock.h"
#include "common/programfolder.h"
#include "common/removabledrive.h"
#include "ringhub/app/headlessfront.h"
#include "ringhub/app/stopsignals.h"
#include "ringhub/core/ringhubserver.h"
#include "ringhub/core/singleinstance.h"
#include "ringhub/sources/devicefactory.h"

namespace {

int SendOrComplain(const QByteArray& message) {
  if (SingleInstance::SendToPrimary(message)) return 0;
  std::fprintf(stderr, "ringhub: no running ringhub to tell\n");
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("ringhub");

  QCommandLineParser parser;
  parser.setApplicationDescription("Call server: pushes incoming calls to the office's client PCs.");
  parser.addHelpOption();
  const QCommandLineOption headlessOption("headless", "Run without a window; log lines go to standard output.");
  const QCommandLineOption folderOption("program-folder", "Folder holding system/cti_cs.ini and system/address.ini.", "DIR");
  const QCommandLineOption closeOption("close", "End the running ringhub.");
  const QCommandLineOption ringOption("ring", "Hand the running ringhub a test call from NUMBER.", "NUMBER");
  parser.addOptions({headlessOption, folderOption, closeOption, ringOption});
  parser.process(app);

  if (parser.isSet(closeOption)) return SendOrComplain(SingleInstance::kCloseMessage);
  if (parser.isSet(ringOption)) return SendOrComplain("ring " + parser.value(ringOption).toUtf8());

  SingleInstance instance;
  if (!instance.TryBecomePrimary()) {
    if (!instance.ErrorText().isEmpty()) {
      std::fprintf(stderr, "ringhub: %s\n", qPrintable(instance.ErrorText()));
      return 1;
    }
    // Another ringhub runs: bring it to the front and leave it the work.
    SingleInstance::SendToPrimary(SingleInstance::kRestoreMessage);
    return 0;
  }

  if (!parser.isSet(headlessOption)) {
    std::fprintf(stderr, "ringhub: the window is not available in this build; running headless\n");
  }

  SystemClock clock;
  SysfsRemovableDriveCheck removable;
  RinghubServer server(ProgramFolder(QCoreApplication::arguments()), clock, removable);
  HeadlessFront front(server);
  server.SetDevice(CreateDevice(server, &app));

  StopSignals stopSignals;
  QObject::connect(&stopSignals, &StopSignals::stopRequested, &app, &QCoreApplication::quit);
  QObject::connect(&instance, &SingleInstance::closeRequested, &app, &QCoreApplication::quit);
  QObject::connect(&instance, &SingleInstance::commandReceived, &server, [&server](const QByteArray& message) {
    static const QByteArray kRing = "ring ";
    if (message.startsWith(kRing)) server.InjectRing(message.mid(kRing.size()).trimmed().toStdString());
  });

  server.FormCreate();
  const int code = app.exec();
  server.FormDestroy();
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
