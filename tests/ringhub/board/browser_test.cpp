// The real page in headless Chromium against the real server: a wrong key is refused, the key
// lets the browser in, a call from the box simulator shows with the customer's name from a real
// Firebird and lands in the missed-call list, and a lost connection is shown and comes back by
// itself. The browser is driven by board_browser.py (selenium); it asks this process, line by
// line on its standard output, to ring, to drop the board and to bring it back.
//
// BOARD_PICTURES=DIR keeps pictures of the board at phone and desktop widths in DIR.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <string>

#include "common/clock.h"
#include "common/db/database.h"
#include "common/inifile.h"
#include "ringhub/board/boardkey.h"
#include "ringhub/board/callboard.h"
#include "ringhub/core/ringhubserver.h"
#include "ringhub/sources/devicefactory.h"
#include "tests/support/addressini.h"
#include "tests/support/eventloop.h"
#include "tests/support/fakeremovable.h"
#include "tests/support/firebirdserver.h"
#include "tests/support/freeport.h"
#include "tests/support/programfolder.h"
#include "tools/boxsim/boxsimulator.h"
#include "tools/boxsim/pseudoterminal.h"

namespace {

bool HaveBrowser() {
  return QFileInfo::exists("/usr/bin/chromium") && QFileInfo::exists("/usr/bin/chromedriver") &&
         QFileInfo::exists("/usr/bin/python3");
}

TEST(BoardInBrowser, KeyCallMissedListDropAndReturn) {
  if (!HaveBrowser()) GTEST_SKIP() << "chromium, chromedriver or /usr/bin/python3 missing";
  FirebirdServer firebird;
  ASSERT_TRUE(firebird.Start()) << firebird.LastError();
  const std::string file = firebird.CreateDevDatabase("board.fdb");
  {
    Database db;
    db.Attach(firebird.Params(file));
    db.ExecuteAndCommit(
        "INSERT INTO ADDR (OID, USERID, NAME, HPHONE, OFFICE) VALUES (?, ?, ?, ?, ?)",
        {"C1", "kim", "김민수", "010)5555-6666", "행복공인중개사"});
  }

  BoxLine line;
  ASSERT_TRUE(line.OpenPseudoTerminal()) << line.Error();
  BoxSimulator box(BoxSimOptions{});
  box.Attach(line.Fd());

  testsupport::TempProgramFolder folder;
  ASSERT_TRUE(folder.IsValid());
  testsupport::WriteAddressIni(folder.Path(), testsupport::ServerDatabaseKeys(firebird, file));
  folder.WriteCtiSettings({{"autorun", "1"},
                           {"csadmin2save", "1"},
                           {"device_offset", "3"},
                           {"com_port", line.PortPath()},
                           {"start_time_sec", "1"},
                           {"main_port", std::to_string(FreeTcpPort())}});
  {
    IniFile ini(CtiSettingsPath(folder.Path()));
    ini.WriteInteger("BOARD", "port", FreeTcpPort());
    ini.WriteString("BOARD", "allow", "127.0.0.1");
    ASSERT_TRUE(ini.Save());
  }
  std::string key;
  ASSERT_TRUE(RenewBoardKey(folder.Path(), key));

  SystemClock clock;
  FakeRemovableDrive removable;
  RinghubServer server(folder.Path(), clock, removable);
  server.SetDevice(CreateDevice(server));
  CallBoard board(server, removable);
  server.FormCreate();
  board.Apply();
  // The port was free when chosen; should something have taken it since, another one.
  for (int attempt = 0; !board.Server().IsActive() && attempt < 5; ++attempt) {
    server.Settings().board.port = FreeTcpPort();
    board.Apply();
  }
  ASSERT_TRUE(board.Server().IsActive());
  const QString address = QString("http://127.0.0.1:%1/").arg(board.Server().Port());
  // The box answers the server's identity request once the countdown opened the port.
  ASSERT_TRUE(
      WaitUntil([&] { return server.TitleText() == "포트가 열려 있습니다 (사용중...)"; }, 30000));

  QProcess driver;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("PYTHONDONTWRITEBYTECODE", "1");
  driver.setProcessEnvironment(env);
  driver.setProcessChannelMode(QProcess::SeparateChannels);
  QByteArray said, complaints;
  QObject::connect(&driver, &QProcess::readyReadStandardError,
                   [&] { complaints += driver.readAllStandardError(); });
  QObject::connect(&driver, &QProcess::readyReadStandardOutput, [&] {
    said += driver.readAllStandardOutput();
    for (int end = said.indexOf('\n'); end >= 0; end = said.indexOf('\n')) {
      const QByteArray request = said.left(end).trimmed();
      said.remove(0, end + 1);
      if (request == "RING")
        box.Ring("01055556666");
      else if (request == "DROP")
        board.Stop();
      else if (request == "RESTORE")
        board.Apply();
      else
        continue;
      driver.write("OK\n");
    }
  });
  driver.start("/usr/bin/python3", {BOARD_BROWSER_SCRIPT, address, QString::fromStdString(key)});
  ASSERT_TRUE(driver.waitForStarted());
  const bool ended = WaitUntil([&] { return driver.state() == QProcess::NotRunning; }, 240000);
  if (!ended) driver.kill(), driver.waitForFinished();
  EXPECT_TRUE(ended);
  EXPECT_EQ(driver.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(driver.exitCode(), 0) << complaints.toStdString();
  std::fputs(complaints.constData(), stderr);

  board.Stop();
  server.FormDestroy();
  box.Detach();
}

}  // namespace
