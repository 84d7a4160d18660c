// LG U+ lines end to end: lgsim plays the exchange, a private Firebird server holds the
// customers and the call table. An incoming call reaches a client PC and its CTI row follows
// the call to its end; dialled calls are recorded without a packet.

#include <gtest/gtest.h>

#include <set>
#include "common/codepage.h"
#include "common/db/database.h"
#include "common/phone.h"
#include "common/text.h"
#include "tests/ringhub/sources/providers/providertesting.h"
#include "tests/support/addressini.h"
#include "tests/support/sharedfirebird.h"
#include "tools/lgsim/lgsimulator.h"

namespace {

using namespace providertest;

// The number the simulator knows the line by: the dashed settings number without its dashes.
const QString kLine = "07012345678";

class LgRoadTest : public ProviderServer {
 protected:
  // The program's shared Firebird server; each test gets a database of its own.
  void SetUp() override {
    ASSERT_TRUE(TestServer().IsRunning()) << TestServer().LastError();
    // A counter shared by all tests gives each one a new database file name, so no test reads
    // another's rows.
    static int databases = 0;
    file_ = TestServer().CreateDevDatabase("lgroad" + std::to_string(++databases) + ".fdb");
    params_ = TestServer().Params(file_);
    Database db;
    db.Attach(params_);
    // Two customers: C1 is found by its home phone and C2 by its first office phone, the numbers
    // the tests ring and dial.
    db.ExecuteAndCommit(
        "INSERT INTO ADDR (OID, USERID, NAME, OFFICE, HPHONE) VALUES (?, ?, ?, ?, ?)",
        {"C1", "kim", "김민수", "역삼", "02)1234-5678"});
    db.ExecuteAndCommit("INSERT INTO ADDR (OID, USERID, NAME, OFFICE, TEL1) VALUES (?, ?, ?, ?, ?)",
                        {"C2", "lee", "이영희", "서초", "031)1234-5678"});

    ASSERT_TRUE(lg_.Listening());
    lg_.Tell([](LgSimulator& s) { s.AddLine(kLine, "pw1", "2001"); });
    testsupport::WriteAddressIni(Folder(), testsupport::ServerDatabaseKeys(TestServer(), file_));
    WriteSettings({{"device_offset", "1"},
                   {"csadmin2save", "1"},
                   {"lg_api_address", lg_.Address()},
                   {"lg_uplus_use1", "1"},
                   {"lg_uplus_no1", "070-1234-5678"},
                   {"lg_uplus_pwd1", "pw1"},
                   {"lg_record_mode", "2"}});
    Start();
  }

  const LgLineRow& Row() { return server_->LgLines()[1]; }

  // All CTI rows with the given SUBAL, in key order. The tests read 수신 for incoming calls and 걸기
  // for dialled ones.
  std::vector<DbRow> Rows(const std::string& subal) {
    Database db;
    db.Attach(params_);
    return db.Query("SELECT * FROM CTI WHERE SUBAL = ? ORDER BY OID", {subal});
  }

  std::string file_;
  DbConnectParams params_;
  SimThread<LgSimulator> lg_;
};

TEST_F(LgRoadTest, IncomingCallFromRingToEnd) {
  auto client = ConnectClient();
  connector_->ConnectDevice();
  // The title is set as soon as the device connects, but the line row changes only when the login
  // reply arrives, so the test waits for it.
  EXPECT_EQ(server_->TitleText(), "LG U+ 시스템과 연결 됨");
  ASSERT_TRUE(WaitUntil([&] { return Row().doc == "LG U+ 시스템과 연결됨"; }));
  EXPECT_TRUE(lg_.Ask([](LgSimulator& s) { return s.LoggedIn(kLine); }));

  ASSERT_TRUE(lg_.Ask([](LgSimulator& s) { return s.Ring(kLine, "0212345678"); }));
  // One call packet is 544 bytes.
  ASSERT_TRUE(WaitUntil([&] { return client->Received().size() >= 544; }));
  const QByteArray p = client->Received();
  EXPECT_EQ(p.mid(0, 3), QByteArray("\x02"
                                    "1I"));
  EXPECT_EQ(PacketText(p, 11, 18), "0212345678        ");
  // The agent field carries the line's extension 2001.
  EXPECT_EQ(PacketText(p, 92, 5), "2001 ");
  const std::string channel = PacketText(p, 362, 40);
  // The channel is kept to compare with the row's CALLERCHANNEL at the end.
  EXPECT_EQ(channel.substr(0, 9), "SIP/2001-");

  ASSERT_TRUE(lg_.Ask([](LgSimulator& s) { return s.Answer(kLine); }));
  ASSERT_TRUE(WaitUntil([&] { return Row().doc == "녹취중 ... ..."; }));  // recording mode 2
  // The fake clock moves 186 seconds between answer and hangup. That becomes CTIMES, and CETIME is
  // 14:23:55 plus 3 minutes 6 seconds, which is 14:27:01.
  clock_.Advance(186);
  ASSERT_TRUE(lg_.Ask([](LgSimulator& s) { return s.Hangup(kLine); }));
  ASSERT_TRUE(
      WaitUntil([&] { return lg_.Ask([](LgSimulator& s) { return s.StopRecords(); }) == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return Row().doc == "녹취 끝"; }));

  server_->FormDestroy();  // the recorder finishes its queue
  const auto rows = Rows("수신");
  ASSERT_EQ(rows.size(), 1u);
  const DbRow& r = rows[0];
  EXPECT_EQ(r.Text("TELNO"), "02)1234-5678");
  EXPECT_EQ(r.Text("NAME"), "김민수");
  EXPECT_EQ(r.Text("GUBUN"), "녹취");  // connected ("통화"), then recorded
  EXPECT_EQ(r.Text("CSTIME"), "2025-12-15 14:23:55");
  EXPECT_EQ(r.Text("CETIME"), "2025-12-15 14:27:01");
  EXPECT_EQ(r.Text("CTIMES"), "186");
  // The row keeps the channel without the packet field's trailing blanks.
  EXPECT_EQ(r.Text("CALLERCHANNEL"), std::string(TrimBlanks(channel)));
  EXPECT_EQ(r.Text("CALLEECHANNEL").substr(0, 10), "SIP/trunk-");
}

TEST_F(LgRoadTest, ConnectedCallWithoutRecordingIsTonghwa) {
  // With recording off, a connected call keeps GUBUN 통화 and the unknown caller is named 미확인. The
  // simulator also sees no record start.
  server_->Settings().providers.lg_record_mode = 0;
  connector_->ConnectDevice();
  ASSERT_TRUE(WaitUntil([&] { return Row().doc == "LG U+ 시스템과 연결됨"; }));
  ASSERT_TRUE(lg_.Ask([](LgSimulator& s) { return s.Ring(kLine, "01099998888"); }));
  ASSERT_TRUE(lg_.Ask([](LgSimulator& s) { return s.Answer(kLine); }));
  ASSERT_TRUE(WaitUntil([&] { return Row().doc == "통화중 ..."; }));
  clock_.Advance(5);
  ASSERT_TRUE(lg_.Ask([](LgSimulator& s) { return s.Hangup(kLine); }));
  ASSERT_TRUE(WaitUntil([&] { return Row().doc == "..."; }));
  server_->FormDestroy();
  const auto rows = Rows("수신");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Text("GUBUN"), "통화");
  EXPECT_EQ(rows[0].Text("NAME"), "미확인");
  EXPECT_EQ(rows[0].Text("CTIMES"), "5");
  EXPECT_EQ(lg_.Ask([](LgSimulator& s) { return s.StartRecords(); }), 0);
}

// A call's state and end find its row whatever the length of its channel names: the row keeps
// as much of a channel as the updates look for, for incoming and dialled calls alike.
TEST_F(LgRoadTest, StateAndEndFindTheRowsOfLongChannelNames) {
  server_->Settings().providers.lg_record_mode = 0;
  auto client = ConnectClient();
  connector_->ConnectDevice();
  ASSERT_TRUE(WaitUntil([&] { return Row().doc == "LG U+ 시스템과 연결됨"; }));
  struct Case {
    int length;  // of both channel names, in bytes
    bool dialled;
  };
  // Lengths sit around the 40-byte channel field of the packet, for incoming calls and for dialled
  // ones.
  const Case cases[] = {{39, false}, {40, false}, {41, false}, {40, true}, {41, true}};
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::to_string(c.length) + (c.dialled ? " dialled" : " incoming"));
    // Each call's names differ from the others' from their first bytes on.
    const QString channel = QString("SIP/20%1-").arg(i) + QString(c.length - 9, QChar('a' + i));
    const QString reChannel =
        QString("SIP/trunk%1-").arg(i) + QString(c.length - 11, QChar('k' + i));
    // ISDIAL is 1 for the dialled cases, and each caller number ends in the call's index.
    const QString ring = QString(
                             "ISDIAL:%1|CHANNEL:%2|UNIQUEID:u%3|RECHANNEL:%4|INEXTEN:07012345678|"
                             "AGENT:070123456782001|CALLERID:021234567%3")
                             .arg(c.dialled ? 1 : 0)
                             .arg(channel)
                             .arg(i)
                             .arg(reChannel);
    const qsizetype received = client->Received().size();
    // Raise sends an event as raw text, so the test writes the exchange's fields itself instead of
    // using Ring or Dial.
    ASSERT_TRUE(lg_.Ask([&](LgSimulator& s) { return s.Raise(kLine, {"RING", ring}); }));
    ASSERT_TRUE(WaitUntil([&] { return Row().doc == "전화 벨 울림 ... ..."; }));
    // Only incoming calls send a 544-byte packet to the client.
    if (!c.dialled) {
      ASSERT_TRUE(WaitUntil([&] { return client->Received().size() == received + 544; }));
    }
    ASSERT_TRUE(lg_.Ask([&](LgSimulator& s) {
      return s.Raise(kLine, {"CHANNELLIST", "CHANNEL1:" + channel + "|CHANNEL2:" + reChannel});
    }));
    ASSERT_TRUE(WaitUntil([&] { return Row().doc == "통화중 ..."; }));
    // Each call lasts 10 + i seconds, so each row's CTIMES tells which call it is.
    clock_.Advance(10 + i);
    ASSERT_TRUE(lg_.Ask([&](LgSimulator& s) {
      return s.Raise(kLine, {"CHANNELOUT", "CHANNEL:" + channel + "|RECHANNEL:" + reChannel});
    }));
    ASSERT_TRUE(WaitUntil([&] { return Row().doc == "..."; }));
  }
  server_->FormDestroy();  // the recorder finishes its queue

  Database db;
  db.Attach(params_);
  const auto rows = db.Query("SELECT * FROM CTI ORDER BY OID", {});
  // One row per call, in call order. SUBAL is 수신 or 걸기 by direction, and every row ended as 통화.
  ASSERT_EQ(rows.size(), std::size(cases));
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    SCOPED_TRACE(std::to_string(cases[i].length) + (cases[i].dialled ? " dialled" : " incoming"));
    EXPECT_EQ(rows[i].Text("SUBAL"), cases[i].dialled ? "걸기" : "수신");
    EXPECT_EQ(rows[i].Text("GUBUN"), "통화");
    EXPECT_EQ(rows[i].Text("CTIMES"), std::to_string(10 + i));
  }
}

TEST_F(LgRoadTest, DialledCallsAreRecordedWithoutPacket) {
  auto client = ConnectClient();
  connector_->ConnectDevice();
  ASSERT_TRUE(WaitUntil([&] { return Row().doc == "LG U+ 시스템과 연결됨"; }));
  for (const char* number : {"03112345678", "2003", "0319999999"}) {
    // Clearing the status first makes each wait see this dial's ring text, not the last one.
    server_->ShowLineStatus(1, "", colours::kBlack);
    ASSERT_TRUE(lg_.Ask([number](LgSimulator& s) { return s.Dial(kLine, number); }));
    ASSERT_TRUE(WaitUntil([&] { return Row().doc == "전화 벨 울림 ... ..."; }));
  }
  server_->FormDestroy();
  // Dialled calls send nothing to the client.
  EXPECT_TRUE(client->Received().isEmpty());
  const auto rows = Rows("걸기");
  ASSERT_EQ(rows.size(), 3u);
  std::set<std::string> keys;
  for (const DbRow& r : rows) {
    keys.insert(r.Text("OID"));
    // A dialled call that was never connected is stored with GUBUN 부재. Its TRUNKNUM is the line's
    // number in ExtractPhoneNumber's form.
    EXPECT_EQ(r.Text("GUBUN"), "부재");
    EXPECT_EQ(r.Text("TRUNKNUM"), ExtractPhoneNumber("07012345678"));
    EXPECT_FALSE(r.Text("CALLERCHANNEL").empty());
  }
  EXPECT_EQ(keys.size(), 3u);  // one second, three keys
  // 03112345678 matches C2's office phone, and 2003 is named 내선. The last number matches no
  // customer, so its name is 미확인 and ADDROID stays empty.
  EXPECT_EQ(rows[0].Text("TELNO"), "031)1234-5678");
  EXPECT_EQ(rows[0].Text("CALLER"), "031)1234-5678");
  EXPECT_EQ(rows[0].Text("NAME"), "이영희");
  EXPECT_EQ(rows[0].Text("ADDROID"), "C2");
  EXPECT_EQ(rows[0].Text("OFFICE"), "서초");
  EXPECT_EQ(rows[1].Text("TELNO"), "2003");
  EXPECT_EQ(rows[1].Text("NAME"), "내선");
  EXPECT_EQ(rows[2].Text("NAME"), "미확인");
  EXPECT_EQ(rows[2].Text("ADDROID"), "");
}

TEST_F(LgRoadTest, BrokenLinkLogsTheLineInAgain) {
  connector_->ConnectDevice();
  ASSERT_TRUE(WaitUntil([&] { return Row().doc == "LG U+ 시스템과 연결됨"; }));
  // Drop breaks the simulator's link with the line; two logins seen by the simulator show that the
  // line came back.
  ASSERT_TRUE(lg_.Ask([](LgSimulator& s) { return s.Drop(kLine); }));
  // The control hears the network error and the line logs in again at once.
  ASSERT_TRUE(
      WaitUntil([&] { return lg_.Ask([](LgSimulator& s) { return s.Logins().size(); }) == 2u; }));
  ASSERT_TRUE(WaitUntil([&] { return Row().doc == "LG U+ 시스템과 연결됨"; }));
  EXPECT_TRUE(lg_.Ask([](LgSimulator& s) { return s.LoggedIn(kLine); }));
}

}  // namespace
