/*
 * Renders ringhub's main window, settings dialog and port finder to PNG files with realistic
 * content. A temporary program folder gets settings whose main port is a free local one. A
 * RinghubServer is started over that folder with no removable drives, its status lines are filled,
 * and three local sockets connect to it as clients before rings are injected. Each page is then
 * shown and passed to Pictures::Take. A failed save does not stop the run; it only turns the exit
 * code into 1.
 */
#include "tools/screenshots/ringhubpictures.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

#include "common/clock.h"
#include "common/inifile.h"
#include "common/removabledrive.h"
#include "ringhub/core/autostart.h"
#include "ringhub/core/ringhubserver.h"
#include "ringhub/sources/devicefactory.h"
#include "ringhub/sources/ktsource.h"
#include "ringhub/sources/portfinder.h"
#include "ringhub/sources/portnames.h"
#include "ringhub/sources/providersources.h"
#include "ringhub/ui/boardpage.h"
#include "ringhub/ui/databasepage.h"
#include "ringhub/ui/mainwindow.h"
#include "ringhub/ui/portfinderwindow.h"
#include "ringhub/ui/settingsdialog.h"
#include "tools/screenshots/fixeddrives.h"

namespace {

// Spins the event loop in 20 ms slices until done returns true, giving up with false after 10
// seconds.
bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

quint16 FreePort() {
  QTcpServer probe;
  // Port 0 lets the system pick an unused port. The probe closes when it goes out of scope, and 0
  // is returned when listening fails, which the caller treats as failure.
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  return probe.serverPort();
}

bool WriteSettings(const QString& folder, quint16 port) {
  QDir().mkpath(folder + "/system");
  QDir().mkpath(folder + "/Database");
  // main_port is the free port found above, so the server listens where the client sockets below
  // connect.
  IniFile cti(folder.toStdString() + "/system/cti_cs.ini");
  cti.WriteInteger("CTI_INFO", "autorun", 1);
  cti.WriteInteger("CTI_INFO", "device_offset", 3);
  cti.WriteString("CTI_INFO", "com_port", "ttyUSB0");
  cti.WriteInteger("CTI_INFO", "start_time_sec", 10);
  cti.WriteInteger("CTI_INFO", "main_port", port);
  cti.WriteInteger("CTI_INFO", "is_autostart", 1);
  cti.WriteString("CTI_INFO", "kt_id", "sivaro-office");
  cti.WriteString("CTI_INFO", "kt_pwd", "kt-demo-pass");
  struct Line {
    int use;
    const char* no;
    const char* keyno;
    const char* pwd;
    const char* doc;
  };
  const Line lines[] = {{1, "070)4123-5601", "201", "lg-pass-1", "대표 번호"},
                        {1, "070)4123-5602", "202", "lg-pass-2", "상담실 김민지"},
                        {1, "070)4123-5603", "203", "lg-pass-3", "상담실 박서준"},
                        {0, "070)4123-5604", "204", "lg-pass-4", "예비 회선"}};
  // n numbers the per-line keys from 1, so the four entries get keys ending in 1 to 4.
  int n = 1;
  for (const Line& line : lines) {
    const std::string suffix = std::to_string(n++);
    cti.WriteInteger("CTI_INFO", "lg_uplus_use" + suffix, line.use);
    cti.WriteString("CTI_INFO", "lg_uplus_no" + suffix, line.no);
    cti.WriteString("CTI_INFO", "lg_uplus_keyno" + suffix, line.keyno);
    cti.WriteString("CTI_INFO", "lg_uplus_pwd" + suffix, line.pwd);
    cti.WriteString("CTI_INFO", "lg_uplus_doc" + suffix, line.doc);
  }
  IniFile address(folder.toStdString() + "/system/address.ini");
  address.WriteInteger("DATABASE_PATH", "clientserver_mode", 1);
  address.WriteString("DATABASE_PATH", "database_server_ip", "192.168.0.10");
  address.WriteString("DATABASE_PATH", "database_address_path", "C:\\Sivaro\\Database");
  // True only when both INI files were saved.
  return cti.Save() && address.Save();
}

// The serial ports the settings dialog offers in the pictures: a built-in port and a USB
// adapter, as a PC with a caller-ID box shows them.
class PicturePorts final : public SerialPortList {
 public:
  std::vector<SerialPortEntry> Ports() const override {
    return {{"ttyS0", ""}, {"ttyUSB0", "USB-Serial Controller (Prolific Technology Inc.)"}};
  }
};

class Pictures {
 public:
  explicit Pictures(QString dir) : dir_(std::move(dir)) {}

  // repaint and processEvents flush pending layout and painting so grab captures the finished
  // widget. A failed save is reported and recorded in failed_, but later pictures are still taken.
  void Take(QWidget& widget, const QString& name) {
    widget.repaint();
    QCoreApplication::processEvents();
    const QString path = dir_ + "/" + name + ".png";
    if (widget.grab().save(path)) {
      std::printf("%s\n", qPrintable(path));
    } else {
      std::fprintf(stderr, "ringhub: cannot write %s\n", qPrintable(path));
      failed_ = true;
    }
  }
  [[nodiscard]] bool Failed() const { return failed_; }

 private:
  QString dir_;
  bool failed_ = false;
};

}  // namespace

int RenderRinghubPictures(const QString& dir) {
  if (!QDir().mkpath(dir)) {
    std::fprintf(stderr, "ringhub: cannot create %s\n", qPrintable(dir));
    return 1;
  }
  // The temporary folder is removed when this function returns, after FormDestroy below.
  QTemporaryDir folder;
  const quint16 port = FreePort();
  if (!folder.isValid() || port == 0 || !WriteSettings(folder.path(), port)) {
    std::fprintf(stderr, "ringhub: cannot prepare a program folder for the pictures\n");
    return 1;
  }

  SystemClock clock;
  NoRemovableDrives removable;
  RinghubServer server(folder.path().toStdString(), clock, removable);
  XdgAutoStart autoStart(QCoreApplication::applicationFilePath().toStdString(),
                         server.ProgramFolder(), (folder.path() + "/config").toStdString());
  TfrmRinghub window(server, autoStart);
  server.FormCreate();
  // The providers' sources behind the KT page, set after the start so that no device
  // countdown runs while the pictures are taken.
  DeviceSide device = CreateDeviceSide(server);
  KtSource& kt = device.providers->Kt();
  window.SetKtSource(&kt);
  server.SetDevice(std::move(device.connector));
  // The serial box as it looks once its port is open.
  server.ShowTitle("포트가 열려 있습니다 (사용중...)", colours::kGreen);
  // The LG U+ lines as their source reports them: one in a call, one logged in, one refused.
  server.ShowLineStatus(1, "통화중 ...", colours::kBlack);
  server.ShowLineStatus(2, "LG U+ 시스템과 연결됨", colours::kBlack);
  server.ShowLineStatus(3, "LG U+ 시스템과 연결 실패. (비밀번호 오류)", colours::kRed);

  // Three client PCs on real connections.
  std::vector<std::unique_ptr<QTcpSocket>> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(std::make_unique<QTcpSocket>());
    clients.back()->connectToHost(QHostAddress::LocalHost, port);
  }
  // Waits until the server's client table holds one row per socket. A timeout ends the run with 1
  // instead of picturing an empty table.
  if (!WaitFor([&] { return server.Clients().Rows().size() == clients.size(); })) {
    std::fprintf(stderr, "ringhub: the clients did not connect\n");
    return 1;
  }
  for (const char* number :
       {"0212345678", "01098765432", "0313456789", "07041235601", "0553217654"})
    server.InjectRing(number);
  server.ShowStatusLine("5초 후에 (재)연결합니다.", colours::kBlue);

  Pictures pictures(dir);
  window.show();
  // The numbered names make the files sort in tab order. The loop shows the first four pages by
  // index.
  const char* pageNames[] = {"1-connections", "2-lg-lines", "3-receive-status", "4-log"};
  for (int page = 0; page < 4; ++page) {
    window.Pages()->setCurrentIndex(page);
    // Selects the second row on the connections page so the selection shows in the picture.
    if (page == TfrmRinghub::kConnectionsPage) window.Grid()->selectRow(1);
    pictures.Take(window, QString("ringhub-main-") + pageNames[page]);
  }
  // The KT page (its tab is hidden; the page itself can be shown) after KT reported a login.
  kt.ktPhoneEventLogin(200);
  window.Pages()->setCurrentIndex(TfrmRinghub::kKtPage);
  pictures.Take(window, "ringhub-main-5-kt");

  {
    // Prompts that decline every question and drop every notice, so nothing the dialog asks can
    // open a modal box and stop the run.
    ui::Prompts quiet;
    quiet.confirm = [](QWidget*, const QString&, const QString&) { return false; };
    quiet.inform = [](QWidget*, const QString&) {};
    TfrmCtiConfig_admin dialog(server, autoStart, quiet, &kt, &window);
    const PicturePorts ports;
    dialog.SetSerialPorts(&ports);
    dialog.show();
    pictures.Take(dialog, "ringhub-settings-1-base");
    // Clicking model 14 changes the base page for a second picture. Model 1 is clicked again
    // before moving on.
    dialog.ModelRadio(14)->click();
    pictures.Take(dialog, "ringhub-settings-2-base-kt");
    dialog.ModelRadio(1)->click();
    dialog.Pages()->setCurrentIndex(TfrmCtiConfig_admin::kLgPage);
    pictures.Take(dialog, "ringhub-settings-3-lg");
    // The database page after a connection test to a port where nothing listens.
    DatabasePage& database = *dialog.DatabaseSetup();
    dialog.Pages()->setCurrentIndex(TfrmCtiConfig_admin::kDatabasePage);
    database.Server()->setText("127.0.0.1");
    // A fresh free port, so the connection test has nothing to reach. WaitFor's result is ignored,
    // so the picture is taken after at most 10 seconds even if testFinished never arrives.
    database.Port()->setText(QString::number(FreePort()));
    database.File()->setText("/var/lib/sivaro/Database/sivarodb.fdb");
    bool tested = false;
    QObject::connect(&database, &DatabasePage::testFinished, [&] { tested = true; });
    database.bcmdDbTestClick();
    (void)WaitFor([&] { return tested; });
    pictures.Take(dialog, "ringhub-settings-4-database");
    BoardPage* board = dialog.Board();
    board->BoardPort()->setValue(8090);
    board->BoardAllow()->setText("192.168.0.0/24, ::1");
    board->NewKey()->setText("k7mp-3xqa-9hwd-ut4e");
    // The board page is selected by widget rather than by index constant.
    dialog.Pages()->setCurrentWidget(board);
    pictures.Take(dialog, "ringhub-settings-5-board");
    dialog.reject();
  }

  {
    // The finder gets the same two port names that PicturePorts lists for the settings dialog.
    PortFinder finder({"ttyS0", "ttyUSB0"});
    finder.SetKnownModels(PortFinder::kBoxModels);
    TfrmGetPort_cti_cs finderWindow(finder, &window);
    finderWindow.show();
    pictures.Take(finderWindow, "ringhub-finder-1-idle");
    finder.bcmdSeekClick();
    // Taken straight after the click, so the window shows the search in progress.
    pictures.Take(finderWindow, "ringhub-finder-2-searching");
    finder.FormClose();
    finderWindow.hide();
  }

  window.hide();
  // Runs after every window is hidden, and before the sockets and the temporary folder go out of
  // scope.
  server.FormDestroy();
  return pictures.Failed() ? 1 : 0;
}
