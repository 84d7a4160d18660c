// One incoming call from a caller-ID box all the way through: the box on a pseudo-terminal is
// opened by the device countdown, identified and configured; its 'I' frame reaches a TCP
// client as a call packet, is recorded in CTI with the customer found in ADDR, and is
// acknowledged to the box.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <functional>
#include <string>

#include "common/db/database.h"
#include "ringhub/core/ringhubserver.h"
#include "ringhub/sources/deviceconnector.h"
#include "ringhub/sources/devicefactory.h"
#include "tests/support/addressini.h"
#include "tests/support/boxframe.h"
#include "tests/support/eventloop.h"
#include "tests/support/fakeclock.h"
#include "tests/support/fakeremovable.h"
#include "tests/support/firebirdserver.h"
#include "tests/support/freeport.h"
#include "tests/support/programfolder.h"
#include "tests/support/pty.h"

namespace {

TEST(CallRoad, BoxCallReachesClientAndDatabaseAndIsAcknowledged) {
  FirebirdServer firebird;
  ASSERT_TRUE(firebird.Start()) << firebird.LastError();
  const std::string file = firebird.CreateDevDatabase("road.fdb");
  const DbConnectParams params = firebird.Params(file);
  {
    Database db;
    db.Attach(params);
    db.ExecuteAndCommit("INSERT INTO ADDR (OID, USERID, NAME, HPHONE) VALUES (?, ?, ?, ?)",
                        {"C1", "kim", "김민수", "010)5555-6666"});
  }

  PtyPair box;
  ASSERT_TRUE(box.Ok()) << box.Error();

  quint16 clientPort = FreeTcpPort();
  testsupport::TempProgramFolder folder;
  ASSERT_TRUE(folder.IsValid());
  const std::string programFolder = folder.Path();
  testsupport::WriteAddressIni(programFolder, testsupport::ServerDatabaseKeys(firebird, file));
  folder.WriteCtiSettings({{"autorun", "1"},
                           {"csadmin2save", "1"},
                           {"device_offset", "3"},
                           {"com_port", box.SlavePath()},
                           {"start_time_sec", "1"},
                           {"main_port", std::to_string(clientPort)}});

  FakeClock clock;
  FakeRemovableDrive removable;
  RinghubServer server(programFolder, clock, removable);
  auto device = CreateDevice(server);
  DeviceConnector* connector = device.get();
  server.SetDevice(std::move(device));
  server.FormCreate();
  // The port was free when chosen; should something have taken it since, another one.
  for (int attempt = 0; !server.Clients().IsActive() && attempt < 5; ++attempt)
    (void)server.Clients().Open(clientPort = FreeTcpPort());

  QTcpSocket client;
  client.connectToHost("127.0.0.1", clientPort);
  ASSERT_TRUE(WaitUntil([&] { return server.Clients().Rows().size() == 1; }));

  // start_time_sec 1: the first tick of the countdown opens the port and asks for the identity.
  connector->timConnectTimer();
  EXPECT_EQ(server.TitleText(), "포트가 열려 있습니다 (사용중...)");
  EXPECT_EQ(box.ReadBytes(22), CommandFrame('P', "", false));

  // The box names itself; from now on every command is in the long format.
  ASSERT_TRUE(box.Write(BoxFrame('P', "      CTI-131")));
  const std::string configuration = CommandFrame('H', "0", true) + CommandFrame('T', "0", true) +
                                    CommandFrame('C', "0", true) + CommandFrame('t', "8080", true) +
                                    CommandFrame('m', "", true);
  EXPECT_EQ(box.ReadBytes(configuration.size()), configuration);

  ASSERT_TRUE(box.Write(BoxFrame('I', "01055556666")));
  QByteArray received;
  ASSERT_TRUE(WaitUntil([&] {
    received += client.readAll();
    return received.size() >= 544;
  }));
  ASSERT_EQ(received.size(), 544);
  EXPECT_EQ(received.mid(0, 3), QByteArray("\x02"
                                           "1I"));
  EXPECT_EQ(received.mid(3, 8), QByteArray("12151423"));
  EXPECT_EQ(received.mid(11, 18), QByteArray("01055556666       "));
  EXPECT_EQ(received.at(542), '\x03');
  EXPECT_EQ(received.at(543), '\0');

  EXPECT_EQ(box.ReadBytes(30), CommandFrame('I', "", true));

  server.FormDestroy();  // writes out the record still queued
  ASSERT_FALSE(server.Log().ReceiveLines().empty());
  EXPECT_EQ(server.Log().ReceiveLines().back(), "2025/15/12  02:23:55 PM [010)5555-6666]");

  Database db;
  db.Attach(params);
  const auto rows = db.Query("SELECT TELNO, NAME, NAMEMODE, ADDROID, USERID, SUBAL FROM CTI");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Text("TELNO"), "010)5555-6666");
  EXPECT_EQ(rows[0].Text("NAME"), "김민수");
  EXPECT_EQ(rows[0].Text("NAMEMODE"), "매도.임대인");
  EXPECT_EQ(rows[0].Text("ADDROID"), "C1");
  EXPECT_EQ(rows[0].Text("USERID"), "kim");
  EXPECT_EQ(rows[0].Text("SUBAL"), "수신");
}

}  // namespace
