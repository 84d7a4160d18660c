// Undoing the last import against a real server: the whole ADDR table, read as the bytes the
// database holds, is compared before the import and after the undo.

#include "sheetload/core/importundo.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "common/db/database.h"
#include "sheetload/core/importsession.h"
#include "sheetload/core/undofiles.h"
#include "tests/sheetload/core/sheetloadtesting.h"
#include "tests/sheetload/undotesting.h"
#include "tests/support/fakeremovable.h"

namespace {

const QDateTime kNow(QDate(2026, 12, 13), QTime(10, 15, 0));

std::string AllBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return bytes;
}

// ADDR as the office has it: a text blob and a binary blob beside the usual columns, and
// customers with NULLs, Korean text, line breaks, a number no decimal text holds exactly, and
// blobs longer than one statement parameter.
void Seed(Database& db) {
  db.ExecuteAndCommit("ALTER TABLE ADDR ADD NOTE BLOB SUB_TYPE 1, ADD PHOTO BLOB SUB_TYPE 0");
  db.ExecuteAndCommit(
      "INSERT INTO ADDR (OID, NAME, ADDR1, MEMO, PYUNG, EXT1M, FLOOR, WDATE, NOTE) VALUES "
      "('251101:090000:000000', '김철수', '서울시 강남구 역삼동 1', '첫째 줄\r\n둘째 줄', 84.5, "
      "0.1e0 + 0.2e0, 3, '2025-11-01', '메모 블롭')");
  db.ExecuteAndCommit("INSERT INTO ADDR (OID) VALUES ('251101:090000:000001')");
  db.ExecuteAndCommit(
      "INSERT INTO ADDR (OID, NAME, INAME, ADDR2, EXT2M) VALUES ('251101:090000:000002', '', "
      "'이영희', "
      "'  끝에 빈칸  ', -1e300 / 3e0)");
  // Raw bytes through the parameters: CP949 text and binary data that is no text at all.
  db.SetTextCoding(TextCoding::Raw);
  const std::string photo = AllBytes(100000);
  const std::string note = std::string(20000, 'x') + "\xB0\xA1" + std::string(30000, 'y');
  db.Execute("UPDATE ADDR SET PHOTO = ?, NOTE = ? WHERE OID = '251101:090000:000002'",
             {photo.substr(0, 30000), note.substr(0, 30000)});
  for (std::size_t at = 30000; at < photo.size(); at += 30000)
    db.Execute("UPDATE ADDR SET PHOTO = PHOTO || ? WHERE OID = '251101:090000:000002'",
               {photo.substr(at, 30000)});
  db.Execute("UPDATE ADDR SET NOTE = NOTE || ? WHERE OID = '251101:090000:000002'",
             {note.substr(30000)});
  db.Commit();
  db.SetTextCoding(TextCoding::Cp949);
}

class ImportUndoTest : public ::testing::Test {
 protected:
  void Open(const std::string& name) {
    folder_ = NewProgramFolder(name);
    db_.Attach(TestServer().Params(FolderDatabaseFile(folder_)));
    Seed(db_);
    before_ = Dump(db_);
  }

  ConversionReport Import(SheetGrid grid, bool deleteAll) {
    ImportSession session(folder_, clock_, removable_);
    session.Grid() = std::move(grid);
    ConversionOptions options;
    options.deleteAll = deleteAll;
    return session.Convert(options, front_);
  }
  UndoResult Undo() { return UndoLastImport(db_, folder_); }
  int Count() { return std::stoi(db_.QueryFirst("SELECT COUNT(*) AS N FROM ADDR")->Text("N")); }

  std::string folder_;
  Database db_;
  Table before_;
  FakeClock clock_{kNow};
  FakeRemovableDrive removable_;
  QuietFront front_;
};

SheetGrid Customers() {
  return MakeGrid({"NAME", "HPHONE", "MEMO", "ADDR1"},
                  {{"박민준", "01012345678", "첫 통화", "부산광역시 해운대구 센텀중앙로 79"},
                   {"최서연", "", "", ""},
                   {"정도윤", "0212345678", "주말", "서울특별시 마포구 월드컵북로 396"}});
}

TEST_F(ImportUndoTest, UndoRemovesExactlyTheImportedRowsAndOnlyOnce) {
  Open("undo-plain");
  ASSERT_EQ(Import(Customers(), false).rowsWritten, 3);
  ASSERT_EQ(Count(), 6);

  const UndoPlan plan = FindLastImport(db_, folder_);
  ASSERT_TRUE(plan.found);
  EXPECT_EQ(plan.inserted, 3);
  EXPECT_FALSE(plan.deleteAll);

  const UndoResult result = Undo();
  EXPECT_FALSE(result.nothing);
  EXPECT_EQ(result.removed, 3);
  EXPECT_EQ(result.restored, 0);
  EXPECT_TRUE(result.kept.empty());
  EXPECT_EQ(UndoReportText(result), "rows removed: 3\nrows restored: 0\n");
  EXPECT_EQ(Dump(db_), before_);

  // Undone once: nothing is left to undo, and nothing changes.
  EXPECT_TRUE(Undo().nothing);
  EXPECT_EQ(Dump(db_), before_);
}

TEST_F(ImportUndoTest, UndoAfterDeleteAllPutsEveryRowBackByteForByte) {
  Open("undo-delete-all");
  // One imported row takes the key of a deleted one (an export imported again): it must be
  // removed before the saved row can go back.
  SheetGrid grid =
      MakeGrid({"NAME", "OID"}, {{"새 고객", ""}, {"같은 번호", "251101:090000:000001"}});
  ASSERT_EQ(Import(std::move(grid), true).rowsWritten, 2);
  ASSERT_EQ(Count(), 2);

  // What undo needs lives in the program folder, the owner's only.
  const QFileInfo undoFolder(QString::fromStdString(UndoFolder(folder_)));
  ASSERT_TRUE(undoFolder.isDir());
  EXPECT_EQ(undoFolder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                        QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
            QFile::Permissions());
  const UndoPlan plan = FindLastImport(db_, folder_);
  ASSERT_TRUE(plan.found);
  EXPECT_EQ(plan.deleted, 3u);
  EXPECT_EQ(plan.inserted, 2);
  const QFileInfo saved(QString::fromStdString(plan.entry + "/deleted"));
  EXPECT_EQ(saved.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

  const UndoResult result = Undo();
  EXPECT_EQ(result.removed, 2);
  EXPECT_EQ(result.restored, 3);
  EXPECT_TRUE(result.notRestored.empty());
  EXPECT_EQ(Dump(db_), before_);
  // Numbers that 16 digits do not hold are back to the last bit (the text above matches
  // whether they are or not).
  EXPECT_EQ(
      db_.QueryFirst("SELECT COUNT(*) AS N FROM ADDR WHERE EXT1M = 0.1e0 + 0.2e0 AND PYUNG = 84.5")
          ->Text("N"),
      "1");
  EXPECT_EQ(db_.QueryFirst("SELECT COUNT(*) AS N FROM ADDR WHERE EXT2M = -1e300 / 3e0")->Text("N"),
            "1");
  EXPECT_TRUE(Undo().nothing);
}

TEST_F(ImportUndoTest, ARowChangedSinceTheImportIsKeptAndListed) {
  Open("undo-changed");
  ASSERT_EQ(Import(Customers(), false).rowsWritten, 3);
  const auto changed = db_.QueryFirst("SELECT OID FROM ADDR WHERE NAME = '최서연'")->Text("OID");
  db_.ExecuteAndCommit("UPDATE ADDR SET HPHONE = '010)9999-0000' WHERE OID = ?", {changed});

  const UndoResult result = Undo();
  EXPECT_EQ(result.removed, 2);
  EXPECT_EQ(result.kept, std::vector<std::string>{changed});
  EXPECT_NE(UndoReportText(result).find("row kept, changed since the import: " + changed),
            std::string::npos);
  EXPECT_NE(UndoResultMessage(result).find(changed), std::string::npos);
  EXPECT_EQ(Count(), 4);
  EXPECT_EQ(db_.QueryFirst("SELECT NAME FROM ADDR WHERE OID = ?", {changed})->Text("NAME"),
            "최서연");
}

TEST_F(ImportUndoTest, ADamagedRecordIsRefusedAndNothingChanges) {
  Open("undo-damaged");
  struct Case {
    const char* name;
    const char* file;
    bool truncate;  // else one byte is flipped
  };
  for (const Case& c : {Case{"a batch of keys with a flipped byte", "inserted-0000000001", false},
                        Case{"saved rows cut short", "deleted", true}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Import(Customers(), true).rowsWritten, 3);
    const Table imported = Dump(db_);
    const UndoPlan plan = FindLastImport(db_, folder_);
    QFile file(QString::fromStdString(plan.entry + "/" + c.file));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    if (c.truncate) {
      bytes.chop(bytes.size() / 3);
    } else {
      bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x40);
    }
    file.resize(0);
    file.write(bytes);
    file.close();

    EXPECT_THROW((void)Undo(), UndoFileError);
    EXPECT_EQ(Dump(db_), imported);
    QDir(QString::fromStdString(UndoFolder(folder_))).removeRecursively();
  }
}

TEST_F(ImportUndoTest, WithoutARecordNothingIsWrittenUnlessTheOfficeGoesOn) {
  Open("undo-unsaved");
  // The undo folder cannot be made (a file holds its name, as an unwritable folder would).
  QDir().mkpath(QString::fromStdString(folder_ + "/Database"));
  QFile blocker(QString::fromStdString(UndoFolder(folder_)));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  const ConversionReport report = Import(Customers(), true);
  EXPECT_EQ(report.outcome, ConversionReport::Outcome::AddrNotOpened);
  EXPECT_EQ(Dump(db_), before_);
  ASSERT_FALSE(front_.messages.empty());
  EXPECT_NE(front_.messages.front().find(UndoFolder(folder_)), std::string::npos)
      << front_.messages.front();

  // Asked, the office goes on: the import lands, without undo.
  front_.goOn = true;
  EXPECT_EQ(Import(Customers(), true).rowsWritten, 3);
  EXPECT_EQ(Count(), 3);
}

// An import whose server goes away half-way: the rows it committed are undone.
TEST(ImportUndoLostLink, TheCommittedRowsOfAStoppedImportAreUndone) {
  FirebirdServer server;
  ASSERT_TRUE(server.Start()) << server.LastError();
  const std::string folder = NewProgramFolder("lost", server);
  const DbConnectParams params = server.Params(FolderDatabaseFile(folder));
  Table before;
  {
    Database db;
    db.Attach(params);
    Seed(db);
    before = Dump(db);
  }

  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 40; ++i) rows.push_back({"고객" + std::to_string(i)});
  FakeClock clock(kNow);
  FakeRemovableDrive removable;
  QuietFront front;
  front.onRow = [&](int row) {
    if (row == 23) server.Stop();
  };
  {
    ImportSession session(folder, clock, removable);
    session.SetCommitPolicy({5, 60000});
    session.Grid() = MakeGrid({"NAME"}, rows);
    const ConversionReport report = session.Convert(ConversionOptions{}, front);
    EXPECT_EQ(report.outcome, ConversionReport::Outcome::Failed);
  }
  ASSERT_TRUE(server.Start()) << server.LastError();

  Database db;
  db.Attach(params);
  const int stored = std::stoi(db.QueryFirst("SELECT COUNT(*) AS N FROM ADDR")->Text("N")) - 3;
  EXPECT_GE(stored, 20);
  const UndoResult result = UndoLastImport(db, folder);
  EXPECT_EQ(result.removed, stored);
  EXPECT_EQ(Dump(db), before);
}

// The command line: "rows removed" and "rows restored" on stdout, exit 1 with nothing to undo.
TEST_F(ImportUndoTest, CommandLine) {
  Open("undo-command");
  auto run = [&](QString* out) {
    QProcess process;
    process.start(SHEETLOAD_BINARY,
                  {"DEBUGING", "--undo-last", "--program-folder", QString::fromStdString(folder_)});
    EXPECT_TRUE(process.waitForFinished(60000));
    *out = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitCode();
  };
  QString out;
  EXPECT_EQ(run(&out), 1);
  EXPECT_TRUE(out.contains("nothing to undo")) << out.toStdString();

  ASSERT_EQ(Import(Customers(), true).rowsWritten, 3);
  EXPECT_EQ(run(&out), 0);
  EXPECT_EQ(out.toStdString(), "rows removed: 3\nrows restored: 3\n");
  EXPECT_EQ(Dump(db_), before_);
  EXPECT_EQ(run(&out), 1);
}

// A program folder where no undo record can be kept: the command line says so on stderr and
// imports all the same.
TEST_F(ImportUndoTest, CommandLineImportsWithoutARecordAndSaysSo) {
  Open("undo-command-no-record");
  QDir().mkpath(QString::fromStdString(folder_ + "/Database"));
  QFile blocker(QString::fromStdString(UndoFolder(folder_)));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString sheet = QString::fromStdString(folder_ + "/list.csv");
  QFile csv(sheet);
  ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
  csv.write("홍길동\n");
  csv.close();

  QProcess process;
  process.start(SHEETLOAD_BINARY, {"DEBUGING", "--import", sheet, "--map", "A=NAME",
                                   "--program-folder", QString::fromStdString(folder_)});
  ASSERT_TRUE(process.waitForFinished(60000));
  const QString err = QString::fromUtf8(process.readAllStandardError());
  EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
  EXPECT_TRUE(err.contains("no undo record can be kept")) << err.toStdString();
  EXPECT_EQ(Count(), 4);
}

}  // namespace
