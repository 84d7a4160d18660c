/*
 * Checks the development database that devdb builds. ADDR must have the 113 columns of
 * kAddrColumns in order, with types matching devdb's field catalogue, and the ADDRINFO catalogue
 * rows must read back in Korean. The same options must give identical customers, and the devdb
 * tool must take its password from a file or the environment. The fixture creates dev.fdb once per
 * suite on the shared server and attaches to it before each test.
 */
#include "tools/devdb/devdb.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <set>
#include <sstream>

#include "tests/support/sharedfirebird.h"

namespace {

// The customer table's columns in the order the suite's statements use them.
const char* const kAddrColumns =
    "OID USERID OFFICEID USERLV SELEC EMAILSEL NAMECODE NAME JUMINNO HPHONE ADDR1 ADDR2 ZIP DM "
    "TEL1 TEL2 FAX OFFICE JONCHING EMAIL HPAGE PICTURE EDATE WDATE EXTSTR1 EXTSTR2 EXTSTR3 "
    "EXTSTR4 EXTSTR5 EXT1 EXT2 EXT1M EXT2M MEMO GUBUN1 GUBUN2 MULGUN MADDR1 MZIP STATE DD SI "
    "DONG MAUL A_DONG A_HO PYUNG MANGI PDATE JDATE LDATE DUNG MONEYMM MONEYBJ MONEYWS MONEYYJ "
    "MONEYGL PROMOID MBUNYANG MNABBU1 MNABBU2 DANWI FLOOR TFLOOR EXTDATE MEMO1 MEMO2 CONCERN1 "
    "CONCERN2 GROUP1 GROUP2 GROUP3 GROUP4 GROUP5 GROUP6 GROUP7 GROUP8 GROUP9 TPYUNG EPOWER ROOMS "
    "BATHROOM INAME IJUMINNO IHPHONE IADDR1 IADDR2 IZIP IDM ITEL1 ITEL2 IOFFICE IEMAIL IMPORTANT "
    "JIMOK GUJO YONGDO IFAX PYUNGOLD TPYUNGOLD JPYUNG JPYUNGOLD RNAME RHPHONE RTEL FRONTGUJO "
    "HEATING DIRECTION SEEKSTR MEMOLINE SENDMODE SENDTIME APTTYPE";

// Names in the RDB$ system tables come back padded with blanks, so trailing spaces are cut before
// comparing.
std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class DevDatabaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { TestServer().CreateDevDatabase("dev.fdb"); }
  void SetUp() override { db_.Attach(TestServer().Params("dev.fdb")); }
  Database db_;
};

TEST_F(DevDatabaseTest, AddrHasTheSuitesColumnsInOrderAndTheCatalogueFitsThem) {
  // Joins each ADDR column to its field source for its type code and length, ordered by column
  // position.
  const auto fields = db_.Query(
      "SELECT RF.RDB$FIELD_NAME, F.RDB$FIELD_TYPE, F.RDB$FIELD_LENGTH "
      "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
      "WHERE RF.RDB$RELATION_NAME = 'ADDR' ORDER BY RF.RDB$FIELD_POSITION");
  std::vector<std::string> expected;
  std::istringstream names(kAddrColumns);
  for (std::string n; names >> n;) expected.push_back(n);
  // Guards the name list itself before it is compared with the table.
  ASSERT_EQ(expected.size(), 113u);
  ASSERT_EQ(fields.size(), expected.size());

  const auto catalogue = devdb::FieldCatalogue();
  ASSERT_EQ(catalogue.size(), expected.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string name = Trim(fields[i].Text("RDB$FIELD_NAME"));
    EXPECT_EQ(name, expected[i]) << "position " << i;
    const auto& f = catalogue[i];
    EXPECT_EQ(f.FNAME, name);
    const int type = std::stoi(fields[i].Text("RDB$FIELD_TYPE"));
    const int width = std::stoi(fields[i].Text("RDB$FIELD_LENGTH"));
    // The catalogue's FTYPE decides the expected column type: N an integer, F a double, anything
    // else must be C and a varchar. The numbers are the type codes that the failure messages name.
    if (f.FTYPE == "N") {
      EXPECT_EQ(type, 8) << name << " should be an integer";
    } else if (f.FTYPE == "F") {
      EXPECT_EQ(type, 27) << name << " should be a double";
    } else {
      EXPECT_EQ(f.FTYPE, "C") << name;
      EXPECT_EQ(type, 37) << name << " should be a varchar";
      // The importer cuts texts to 2 * FSIZE - 2 bytes when FSIZE is 1 to 127.
      if (f.FSIZE > 0 && f.FSIZE < 128) {
        // Example: FSIZE 20 needs a column of at least 38 bytes. FSIZE 0, or 128 and above, is not
        // checked.
        EXPECT_GE(width, 2 * f.FSIZE - 2) << name;
      }
    }
  }
}

TEST_F(DevDatabaseTest, CatalogueRowsReadBackInKorean) {
  // One catalogue row per ADDR column: 113.
  const auto rows = db_.Query("SELECT FNAME, FDOC, FSIZE, FTYPE FROM ADDRINFO ORDER BY FDOC");
  EXPECT_EQ(rows.size(), 113u);
  const auto hphone = db_.QueryFirst("SELECT FDOC FROM ADDRINFO WHERE FNAME = 'HPHONE'");
  ASSERT_TRUE(hphone);
  EXPECT_EQ(hphone->Text("FDOC"), "매도인 휴대폰");
  const auto byDoc = db_.QueryFirst("SELECT FNAME FROM ADDRINFO WHERE FDOC = ?", {"세입자 성명"});
  ASSERT_TRUE(byDoc);
  EXPECT_EQ(byDoc->Text("FNAME"), "RNAME");
}

// Two embedded files filled with 50 customers from the same options must match cell by cell, with
// the row order fixed by OID.
TEST(DevDatabaseEmbedded, SameSeedGivesTheSameCustomers) {
  QTemporaryDir dir;
  std::vector<std::vector<DbRow>> runs;
  for (const char* file : {"/a.fdb", "/b.fdb"}) {
    DbConnectParams params;
    params.database = dir.path().toStdString() + file;
    devdb::CreateDevDatabase(params);
    Database db;
    db.Attach(params);
    devdb::FillCustomers(db, {50, 11, QDate(2025, 6, 1)});
    runs.push_back(db.Query("SELECT * FROM ADDR ORDER BY OID"));
  }
  ASSERT_EQ(runs[0].size(), 50u);
  ASSERT_EQ(runs[1].size(), 50u);
  for (std::size_t i = 0; i < runs[0].size(); ++i)
    for (std::size_t c = 0; c < runs[0][i].Size(); ++c)
      EXPECT_EQ(runs[0][i][c], runs[1][i][c]) << "row " << i << " column " << c;
}

}  // namespace

namespace {

// The tool takes the password from a file or the environment, so scripts never put it on a
// command line; a wrong one fails.
TEST(DevdbTool, TakesThePasswordFromAFileOrTheEnvironment) {
  const std::string file = TestServer().CreateDevDatabase("tool.fdb");
  const QString url = QString::fromStdString(TestServer().Url(file));
  QTemporaryDir dir;
  const auto writePassword = [&](const std::string& password) {
    QFile f(dir.filePath("password"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // Each call rewrites the same file, and the trailing newline is part of what the tool must
    // accept.
    f.write(QByteArray::fromStdString(password + "\n"));
    return f.fileName();
  };
  // Clears ISC_PASSWORD and sets it only when a password is given. Returns the exit code, or -1
  // after a crash or a 60-second wait.
  const auto run = [&](const QStringList& extra, const QString& environmentPassword) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("ISC_PASSWORD");
    if (!environmentPassword.isEmpty()) env.insert("ISC_PASSWORD", environmentPassword);
    p.setProcessEnvironment(env);
    p.start(DEVDB_BINARY, QStringList{"list-phones", url, "1"} + extra);
    if (!p.waitForFinished(60000)) {
      p.kill();
      p.waitForFinished();
      return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  };
  const QString right = QString::fromStdString(TestServer().Password());
  EXPECT_EQ(run({}, right), 0);
  EXPECT_EQ(run({}, "wrong"), 1);
  // A password file wins over the environment: a right file with a wrong environment gives 0, and
  // a wrong file with a right environment gives 1.
  EXPECT_EQ(run({"--password-file", writePassword(TestServer().Password())}, "wrong"), 0);
  EXPECT_EQ(run({"--password-file", writePassword("wrong")}, right), 1);
}

}  // namespace
