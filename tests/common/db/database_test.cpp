/*
 * Exercises the Database wrapper against a real Firebird server and an embedded file. It checks
 * that bound parameters round-trip unchanged, that texts reach the file as CP949 bytes, and that
 * rows can be read by column name or index. It also covers reusing prepared statements and errors
 * that carry their status code. DatabaseTest creates table T once per suite on the shared test
 * server and empties it before each test, so every test starts from zero rows. Tests that stop or
 * restart a server use one of their own.
 */
#include "common/db/database.h"

#include <gtest/gtest.h>
#include <ibase.h>
#include <QTemporaryDir>

#include "common/codepage.h"
#include "tests/support/sharedfirebird.h"

namespace {

// A scratch table in a database of its own, attached through the test server.
class DatabaseTest : public ::testing::Test {
 protected:
  // A local Database is used only to create the file and the table; each test then attaches its
  // own db_.
  static void SetUpTestSuite() {
    Database db;
    db.Create(TestServer().Params("layer.fdb"));
    db.ExecuteAndCommit(
        "CREATE TABLE T (ID INTEGER NOT NULL, TXT VARCHAR(4000), N INTEGER, F DOUBLE PRECISION, "
        "B BLOB SUB_TYPE 1)");
  }

  void SetUp() override {
    db_.Attach(TestServer().Params("layer.fdb"));
    // A committed delete empties T, so each test counts rows from zero and can reuse IDs such as 1
    // and 7.
    db_.ExecuteAndCommit("DELETE FROM T");
  }

  Database db_;
};

TEST_F(DatabaseTest, ValuesRoundTripAsBoundParameters) {
  // Each case is inserted under its own ID through a bound parameter and committed. It is then
  // read back and compared as a DbValue, so an empty string and NULL (std::nullopt) must stay
  // distinct, and trailing blanks must survive.
  const struct {
    const char* what;
    DbValue value;
  } cases[] = {
      {"Korean", std::string("홍길동 매도.임대인")},
      {"quotes and SQL", std::string("x'; DELETE FROM T; --")},
      {"empty text", std::string()},
      {"NULL", std::nullopt},
      {"long text", std::string(3000, 'a') + "끝"},
      {"trailing blanks", std::string("02)1234-5678  ")},
  };
  // id numbers the cases from 1. After the loop it equals the case count, 6, which the COUNT(*)
  // check expects.
  int id = 0;
  for (const auto& c : cases) {
    ++id;
    DbTransaction tr = db_.StartTransaction();
    // Execute returns the number of affected rows: one per insert.
    EXPECT_EQ(
        db_.Execute("INSERT INTO T (ID, TXT) VALUES (?, ?)", {std::to_string(id), c.value}, &tr),
        1u)
        << c.what;
    tr.Commit();
    const auto row = db_.QueryFirst("SELECT TXT FROM T WHERE ID = ?", {std::to_string(id)});
    ASSERT_TRUE(row) << c.what;
    // The lookup is case-insensitive: "txt" finds the column TXT.
    EXPECT_EQ(row->Value("txt"), c.value) << c.what;
  }
  // COUNT(*) comes back under the column name COUNT and as text, "6" for the six cases.
  const auto count = db_.QueryFirst("SELECT COUNT(*) FROM T");
  EXPECT_EQ(count->Text("COUNT"), std::to_string(id));
}

// A second Database with TextCoding::Raw reads the stored bytes without conversion. The UTF-8
// literal must have been written in CP949, two bytes for each of its three syllables, hence the
// size check of 6.
TEST_F(DatabaseTest, TextsAreStoredAsCp949Bytes) {
  db_.ExecuteAndCommit("INSERT INTO T (ID, TXT) VALUES (1, ?)", {"미확인"});
  Database raw;
  raw.SetTextCoding(TextCoding::Raw);
  raw.Attach(TestServer().Params("layer.fdb"));
  const auto row = raw.QueryFirst("SELECT TXT FROM T WHERE ID = 1");
  EXPECT_EQ(row->Text("TXT"), cp949::FromUtf8("미확인"));
  EXPECT_EQ(row->Text("TXT").size(), 6u);
}

// Integer and double values are bound as text and read back as text, so "-42" and "12.5" must
// survive the trip through the typed columns.
TEST_F(DatabaseTest, NumbersBlobsAndColumnsByNameOrIndex) {
  db_.ExecuteAndCommit("INSERT INTO T (ID, N, F, B) VALUES (?, ?, ?, ?)",
                       {"7", "-42", "12.5", std::nullopt});
  // The blob is set by a literal in the SQL and read back as text because B is a text blob
  // (SUB_TYPE 1).
  db_.ExecuteAndCommit("UPDATE T SET B = '긴 메모' WHERE ID = 7");
  const auto row = db_.QueryFirst("SELECT ID, N, F, B, TXT FROM T");
  ASSERT_TRUE(row);
  // Index 0 is the first column of the SELECT list, ID.
  EXPECT_EQ((*row)[0], "7");
  EXPECT_EQ(row->Text("n"), "-42");
  EXPECT_EQ(std::stod(row->Text("F")), 12.5);
  EXPECT_EQ(row->Text("B"), "긴 메모");
  // TXT was never set, so its value is NULL. Has still finds the column, while an unknown name
  // throws instead of returning nullopt.
  EXPECT_EQ(row->Value("TXT"), std::nullopt);
  EXPECT_TRUE(row->Has("Txt"));
  EXPECT_THROW((void)row->Value("NOPE"), DatabaseError);
}

// One prepared insert runs 50 times with values growing from 40 to 2000 bytes. Each later, longer
// value must be stored whole, so the ordered select expects row n to be 40 * n bytes long.
TEST_F(DatabaseTest, PreparedStatementRunsManyTimesWithGrowingValues) {
  DbTransaction tr = db_.StartTransaction();
  DbStatement insert = db_.Prepare("INSERT INTO T (ID, TXT) VALUES (?, ?)", &tr);
  for (int i = 1; i <= 50; ++i) insert.Execute({std::to_string(i), std::string(i * 40, 'x')});
  tr.Commit();
  DbStatement select = db_.Prepare("SELECT ID, TXT FROM T ORDER BY ID");
  select.Execute();
  int n = 0;
  while (select.Next()) {
    ++n;
    EXPECT_EQ(select.Row().Text("TXT").size(), static_cast<std::size_t>(n * 40));
  }
  EXPECT_EQ(n, 50);
}

// A syntax error gives isc_dsql_error and is not a lost link. Too many parameters, and "abc" for
// an integer column, also throw. Afterwards the link is still open and no row was inserted.
TEST_F(DatabaseTest, FailuresCarryTheirCodeAndLeaveTheLinkOpen) {
  try {
    db_.Execute("SELEC 1 FROM T");
    FAIL() << "no error";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.Code(), isc_dsql_error);
    EXPECT_FALSE(e.IsLostLink());
  }
  EXPECT_THROW(db_.Execute("INSERT INTO T (ID) VALUES (?)", {"1", "2"}), DatabaseError);
  EXPECT_THROW(db_.ExecuteAndCommit("INSERT INTO T (ID) VALUES (?)", {"abc"}), DatabaseError);
  EXPECT_TRUE(db_.IsOpen());
  EXPECT_EQ(db_.QueryFirst("SELECT COUNT(*) FROM T")->Text("COUNT"), "0");
}

// ID 1 is committed, ID 2 rolled back, and ID 3 dropped at scope end. ID 4 goes into the default
// transaction, which db_.Rollback undoes, so only ID 1 remains.
TEST_F(DatabaseTest, TransactionsCommitOrRollBack) {
  {
    DbTransaction kept = db_.StartTransaction();
    db_.Execute("INSERT INTO T (ID) VALUES (1)", {}, &kept);
    kept.Commit();
    DbTransaction undone = db_.StartTransaction();
    db_.Execute("INSERT INTO T (ID) VALUES (2)", {}, &undone);
    undone.Rollback();
    DbTransaction dropped = db_.StartTransaction();
    db_.Execute("INSERT INTO T (ID) VALUES (3)", {}, &dropped);
  }  // rolled back when destroyed
  db_.Execute("INSERT INTO T (ID) VALUES (4)");
  db_.Rollback();
  const auto rows = db_.Query("SELECT ID FROM T");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Text("ID"), "1");
}

// Uses a server of its own because the test stops it. A wrong password gives isc_login, and the
// message must not contain the password. A stopped server gives an error that counts as a lost
// link, yet the handler fires zero times because no link was ever open.
TEST(DatabaseAttach, WrongPasswordAndStoppedServerFailWithoutLostLinkReport) {
  const auto server = OwnServer();
  ASSERT_TRUE(server->IsRunning());
  {
    Database db;
    db.Create(server->Params("own.fdb"));
  }
  int lost = 0;
  Database db;
  db.SetLostLinkHandler([&](const DatabaseError&) { ++lost; });
  DbConnectParams params = server->Params("own.fdb");
  params.password = "wrong";
  try {
    db.Attach(params);
    FAIL() << "attached with a wrong password";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.Code(), isc_login);
    EXPECT_EQ(std::string(e.what()).find("wrong"), std::string::npos);
  }
  EXPECT_FALSE(db.IsOpen());

  server->Stop();
  try {
    db.Attach(server->Params("own.fdb"));
    ADD_FAILURE() << "attached to a stopped server";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(e.IsLostLink());  // network failure, but there was no link to lose
  }
  EXPECT_EQ(lost, 0);
}

// After a restart, the first query fails as a lost link, the link closes, and the handler fires
// exactly once. Later calls on the dead link throw without reporting again; this includes a
// statement prepared before the restart.
TEST(DatabaseLostLink, RestartedServerClosesTheLinkAndReportsOnce) {
  const auto server = OwnServer();
  ASSERT_TRUE(server->IsRunning());
  {
    Database db;
    db.Create(server->Params("own.fdb"));
    db.ExecuteAndCommit("CREATE TABLE T (ID INTEGER)");
  }
  Database db;
  std::vector<long> reported;
  db.SetLostLinkHandler([&](const DatabaseError& e) { reported.push_back(e.Code()); });
  db.Attach(server->Params("own.fdb"));
  DbStatement old = db.Prepare("SELECT COUNT(*) FROM T");

  ASSERT_TRUE(server->Restart()) << server->LastError();
  try {
    (void)db.Query("SELECT COUNT(*) FROM T");
    FAIL() << "no error after the restart";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(e.IsLostLink()) << e.what();
  }
  EXPECT_FALSE(db.IsOpen());
  EXPECT_EQ(reported.size(), 1u);
  EXPECT_THROW(old.Execute(), DatabaseError);
  // The work of the default transaction went with the link: a commit must not pass for one.
  EXPECT_THROW(db.Commit(), DatabaseError);
  EXPECT_THROW((void)db.Query("SELECT 1 FROM RDB$DATABASE"), DatabaseError);
  EXPECT_EQ(reported.size(), 1u);

  // The same Database object attaches again after the loss. RDB$DATABASE always holds one row, so
  // COUNT is "1".
  db.Attach(server->Params("own.fdb"));
  EXPECT_EQ(db.QueryFirst("SELECT COUNT(*) FROM RDB$DATABASE")->Text("COUNT"), "1");
}

// Parameters with only a file path and no server open the file embedded. The Korean name written
// in one session must read back in the next.
TEST(DatabaseEmbedded, PlainPathOpensTheFileWithoutAServer) {
  QTemporaryDir dir;
  DbConnectParams params;
  params.database = dir.path().toStdString() + "/local.fdb";
  {
    Database db;
    db.Create(params);
    db.ExecuteAndCommit("CREATE TABLE L (NAME VARCHAR(20))");
    db.ExecuteAndCommit("INSERT INTO L VALUES (?)", {"김민서"});
  }
  Database db;
  db.Attach(params);
  EXPECT_EQ(db.QueryFirst("SELECT NAME FROM L")->Text("NAME"), "김민서");
}

}  // namespace
