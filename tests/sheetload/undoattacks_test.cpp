// The undo attacked as an office's machine would: a second process, a disk that fills, a kill
// at each point where the record and the table part ways, files copied between records. After
// each, the whole ADDR table is compared with what it must hold.

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <cerrno>
#include <cstring>

#include "common/programfolder.h"
#include "sheetload/core/importmessages.h"
#include "sheetload/core/importundo.h"
#include "tests/sheetload/core/sheetloadtesting.h"
#include "tests/sheetload/undotesting.h"
#include "tests/support/fakeremovable.h"
#include "tests/support/programfolder.h"

namespace {

const QDateTime kNow(QDate(2026, 12, 13), QTime(10, 15, 0));

SheetGrid Customers(int n, const std::string& prefix = "고객") {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < n; ++i) rows.push_back({prefix + std::to_string(i)});
  return MakeGrid({"NAME"}, rows);
}

// Runs the test program that ends itself at `point` (tests/sheetload/undocrash.cpp).
int RunCrash(const QStringList& arguments) {
  QProcess process;
  process.start(UNDOCRASH_BINARY, arguments);
  if (!process.waitForFinished(120000)) return -1;
  return process.exitCode();
}

class UndoAttackTest : public ::testing::Test {
 protected:
  void Open(const std::string& name) {
    folder_ = NewProgramFolder(name);
    db_.Attach(TestServer().Params(FolderDatabaseFile(folder_)));
    db_.ExecuteAndCommit("INSERT INTO ADDR (OID, NAME) VALUES ('251101:090000:000000', '김철수')");
    db_.ExecuteAndCommit(
        "INSERT INTO ADDR (OID, NAME, HPHONE) VALUES ('251101:090000:000001', '이영희', NULL)");
    db_.ExecuteAndCommit("INSERT INTO ADDR (OID, NAME) VALUES ('251101:090000:000002', '박민준')");
    before_ = Dump(db_);
  }

  ConversionReport Import(SheetGrid grid, bool deleteAll = false) {
    ImportSession session(folder_, clock_, removable_);
    session.SetCommitPolicy({5, 600000});
    session.Grid() = std::move(grid);
    ConversionOptions options;
    options.deleteAll = deleteAll;
    return session.Convert(options, front_);
  }
  std::string Entry(int number) {
    return JoinPath(UndoFolder(folder_), undorecord::EntryName(number));
  }
  QStringList Crash(const QStringList& arguments) {
    return QStringList(arguments).replaceInStrings("%F", QString::fromStdString(folder_));
  }

  std::string folder_;
  Database db_;
  Table before_;
  FakeClock clock_{kNow};
  FakeRemovableDrive removable_;
  QuietFront front_;
};

// Undo and import exclude each other: an undo from another process while an import runs is
// refused and changes nothing, and an import while an undo holds the lock does not start.
TEST_F(UndoAttackTest, UndoAndImportExcludeEachOther) {
  Open("attack-concurrent");
  int undoExit = -1;
  QString undoOut;
  front_.onRow = [&](int row) {
    if (row != 12) return;  // two commits in
    QProcess undo;
    undo.start(SHEETLOAD_BINARY,
               {"DEBUGING", "--undo-last", "--program-folder", QString::fromStdString(folder_)});
    undo.waitForFinished(60000);
    undoExit = undo.exitCode();
    undoOut = QString::fromUtf8(undo.readAllStandardError());
  };
  ASSERT_EQ(Import(Customers(40)).rowsWritten, 40);
  EXPECT_EQ(undoExit, 1);
  EXPECT_TRUE(undoOut.contains("import into this program folder is running"))
      << undoOut.toStdString();
  EXPECT_EQ(Dump(db_).size(), before_.size() + 40);

  {
    ImportersLock undoing;
    ASSERT_TRUE(undoing.Take(UndoFolder(folder_), ImportersLock::Kind::Undo, nullptr, nullptr));
    front_.onRow = nullptr;
    front_.messages.clear();
    EXPECT_EQ(Import(Customers(3, "나중")).outcome, ConversionReport::Outcome::AddrNotOpened);
    EXPECT_EQ(front_.messages, std::vector<std::string>{msg::kImportWhileUndoing});
  }
  // The window asks about one import; another that lands before the answer is not the one
  // taken back.
  const UndoPlan asked = FindLastImport(db_, folder_);
  front_.messages.clear();
  ASSERT_EQ(Import(Customers(2, "사이")).rowsWritten, 2);
  EXPECT_THROW((void)UndoLastImport(db_, folder_, nullptr, asked.entry), UndoRefused);
  EXPECT_EQ(UndoLastImport(db_, folder_).removed, 2);
  EXPECT_EQ(UndoLastImport(db_, folder_, nullptr, asked.entry).removed, 40);
  EXPECT_EQ(Dump(db_), before_);
}

// A kill between a commit and its record, and a kill after the undo's commit before its
// mark: the undo takes back exactly what was committed, once.
TEST_F(UndoAttackTest, KillsBetweenACommitAndItsRecord) {
  struct Case {
    const char* name;
    QStringList import;  // the killed import
    int committed;       // rows it had committed
  };
  const Case cases[] = {
      {"after the second commit", {"import", "%F", "import-after-commit", "2", "40"}, 10},
      {"after the first commit of a --delete-all",
       {"import", "%F", "import-after-commit", "1", "40", "delete-all"},
       5},
      {"before the third commit", {"import", "%F", "import-before-commit", "3", "40"}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(std::string("attack-kill-") + std::to_string(&c - cases));
    ASSERT_EQ(RunCrash(Crash(c.import)), 9);
    const Table imported = Dump(db_);
    const bool deleteAll = c.import.contains("delete-all");
    ASSERT_EQ(imported.size(), (deleteAll ? 0 : before_.size()) + c.committed);

    const UndoResult result = UndoLastImport(db_, folder_);
    EXPECT_EQ(result.removed, c.committed);
    EXPECT_EQ(result.restored, deleteAll ? 3 : 0);
    EXPECT_TRUE(result.gone.empty());
    EXPECT_EQ(Dump(db_), before_);
    EXPECT_TRUE(UndoLastImport(db_, folder_).nothing);
    db_.Detach();
  }
}

TEST_F(UndoAttackTest, AnUndoKilledAroundItsCommitIsNeitherLostNorRepeated) {
  struct Case {
    const char* point;
    bool committed;  // the killed undo's transaction went through
  };
  for (const Case& c : {Case{"undo-after-commit", true}, Case{"undo-before-commit", false}}) {
    SCOPED_TRACE(c.point);
    Open(std::string("attack-") + c.point);
    ASSERT_EQ(Import(Customers(4), true).rowsWritten, 4);
    ASSERT_EQ(RunCrash(Crash({"undo", "%F", c.point, "1"})), 9);
    Table expected = before_;
    if (c.committed) {
      ASSERT_EQ(Dump(db_), before_);
      // A customer the undo put back is deleted afterwards: undo run again must not bring it
      // back.
      db_.ExecuteAndCommit("DELETE FROM ADDR WHERE OID = '251101:090000:000001'");
      expected.erase(expected.begin() + 1);
    }

    const UndoResult result = UndoLastImport(db_, folder_);
    EXPECT_EQ(result.finishedEarlier, c.committed);
    EXPECT_EQ(Dump(db_), expected);
    EXPECT_TRUE(UndoLastImport(db_, folder_).nothing);
    EXPECT_EQ(Dump(db_), expected);
    db_.Detach();
  }
}

// The newest record is incomplete (a kill before its header, or in the middle of a write):
// undo refuses instead of taking back the import before it.
TEST_F(UndoAttackTest, AnIncompleteNewestRecordIsRefusedNotSkipped) {
  Open("attack-incomplete");
  ASSERT_EQ(Import(Customers(3)).rowsWritten, 3);
  const Table imported = Dump(db_);
  ASSERT_EQ(RunCrash(Crash({"import", "%F", "record-header", "1", "5"})),
            9);  // a folder, no header
  ASSERT_TRUE(QFileInfo(QString::fromStdString(Entry(2))).isDir());
  EXPECT_THROW((void)UndoLastImport(db_, folder_), UndoRefused);
  EXPECT_EQ(Dump(db_), imported);

  QDir(QString::fromStdString(Entry(2))).removeRecursively();
  ASSERT_EQ(Import(Customers(3, "둘째")).rowsWritten, 3);
  const Table second = Dump(db_);
  QFile torn(QString::fromStdString(Entry(2) + "/inserted-0000000002.tmp-0123456789abcdef"));
  ASSERT_TRUE(torn.open(QIODevice::WriteOnly));
  torn.write("SLUNDO-KEYS-2\n");
  torn.close();
  EXPECT_THROW((void)UndoLastImport(db_, folder_), UndoRefused);
  EXPECT_EQ(Dump(db_), second);

  // A torn confirmation or undo mark says nothing about what the import stored.
  ASSERT_TRUE(torn.remove());
  for (const char* name :
       {"/stored-0000000001.tmp-0123456789abcdef", "/undone.tmp-0123456789abcdef"}) {
    QFile other(QString::fromStdString(Entry(2) + name));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  }
  EXPECT_EQ(UndoLastImport(db_, folder_).removed, 3);
  EXPECT_EQ(Dump(db_), imported);
}

// Every file of a record carries its import's identity: one copied in from another import is
// refused, whether it would make undo take the wrong rows or skip the right import.
TEST_F(UndoAttackTest, AFileCopiedFromAnotherImportIsRefused) {
  Open("attack-copied");
  ASSERT_EQ(Import(Customers(3, "첫째")).rowsWritten, 3);
  ASSERT_EQ(UndoLastImport(db_, folder_).removed, 3);  // the first record now holds "undone"
  ASSERT_EQ(Import(Customers(3, "둘째")).rowsWritten, 3);
  const Table imported = Dump(db_);
  // The first import's keys (undo would take the wrong rows), its "undone" mark (undo would
  // skip the second import), its header (the second's files no longer belong to it).
  for (const char* file : {"inserted-0000000001", "undone", "header"}) {
    SCOPED_TRACE(file);
    const QString target = QString::fromStdString(Entry(2) + "/" + file);
    const QString saved = target + ".saved";
    QFile::rename(target, saved);
    ASSERT_TRUE(QFile::copy(QString::fromStdString(Entry(1) + "/" + file), target));
    EXPECT_THROW((void)UndoLastImport(db_, folder_), UndoFileError);
    EXPECT_EQ(Dump(db_), imported);
    QFile::remove(target);
    QFile::rename(saved, target);
  }
  EXPECT_EQ(UndoLastImport(db_, folder_).removed, 3);
  EXPECT_EQ(Dump(db_), before_);
}

// A disk that fills: the import stops before the commit it cannot record, and undo takes back
// exactly what was committed; an import that cannot record at all writes nothing, unless the
// office goes on, and then undo refuses instead of taking back the import before it.
class UndoFullDiskTest : public UndoAttackTest {
 protected:
  // A tmpfs of `pages` free pages over the undo folder; false when it cannot be mounted.
  bool MountSmallDisk(int pages) {
    mount_ = UndoFolder(folder_);
    QDir().mkpath(QString::fromStdString(mount_));
    if (::mount("tmpfs", mount_.c_str(), "tmpfs", 0, "size=256k,mode=0700") != 0) return false;
    mounted_ = true;
    Fill(pages);
    return true;
  }
  // Fills the disk, then frees `pages` pages.
  void Fill(int pages) {
    const std::string filler = mount_ + "/filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string block(4096, 'x');
    off_t size = 0;
    while (::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size()))
      size += 4096;
    ASSERT_EQ(::ftruncate(fd, std::max<off_t>(0, size - 4096 * pages)), 0);
    ::close(fd);
  }
  void TearDown() override {
    if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
  }
  std::string mount_;
  bool mounted_ = false;
};

TEST_F(UndoFullDiskTest, TheImportStopsBeforeACommitItCannotRecord) {
  Open("attack-full-mid");
  if (!MountSmallDisk(4)) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  const ConversionReport report = Import(Customers(200));
  EXPECT_EQ(report.outcome, ConversionReport::Outcome::Failed);
  EXPECT_LT(report.rowsWritten, 200);
  EXPECT_EQ(Dump(db_).size(), before_.size() + static_cast<std::size_t>(report.rowsWritten));
  QFile::remove(QString::fromStdString(mount_ + "/filler"));
  EXPECT_EQ(UndoLastImport(db_, folder_).removed, report.rowsWritten);
  EXPECT_EQ(Dump(db_), before_);
}

TEST_F(UndoFullDiskTest, AnImportThatCannotRecordWritesNothingOrLeavesAMark) {
  Open("attack-full-start");
  if (!MountSmallDisk(64)) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  ASSERT_EQ(Import(Customers(3, "첫째")).rowsWritten, 3);
  const Table first = Dump(db_);
  Fill(0);

  const ConversionReport stopped = Import(Customers(3, "둘째"), true);
  EXPECT_NE(stopped.outcome, ConversionReport::Outcome::Completed);
  EXPECT_EQ(Dump(db_), first);

  front_.goOn = true;
  ASSERT_EQ(Import(Customers(3, "셋째")).rowsWritten, 3);
  const Table third = Dump(db_);
  EXPECT_THROW((void)UndoLastImport(db_, folder_), UndoRefused);
  EXPECT_EQ(Dump(db_), third);
}

// Records past their time go at the next start: beyond the newest `imports_kept` (3 unless
// system/sheetload.ini says otherwise), and any older than 30 days.
TEST(UndoRetention, OldAndSurplusRecordsGoAtTheNextStart) {
  const FakeClock clock(kNow);
  const FakeRemovableDrive removable;
  struct Case {
    const char* name;
    const char* setting;  // [undo] imports_kept, or none
    int ageDays[5];       // records 1 to 5
    std::vector<int> left;
  };
  const Case cases[] = {
      {"three by default", nullptr, {1, 1, 1, 1, 1}, {3, 4, 5}},
      {"as set", "1", {1, 1, 1, 1, 1}, {5}},
      {"not a number: the default", "x", {1, 1, 1, 1, 1}, {3, 4, 5}},
      {"older than 30 days", "10", {40, 31, 29, 1, 31}, {3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testsupport::TempProgramFolder program;
    const std::string undo = UndoFolder(program.Path());
    for (int i = 1; i <= 5; ++i) {
      const std::string entry =
          JoinPath(undo, undorecord::EntryName(static_cast<std::uint32_t>(i)));
      ASSERT_TRUE(QDir().mkpath(QString::fromStdString(entry)));
      QFile header(QString::fromStdString(entry + "/header"));
      ASSERT_TRUE(header.open(QIODevice::WriteOnly));
      header.close();
      const time_t when = kNow.addDays(-c.ageDays[i - 1]).toSecsSinceEpoch();
      const utimbuf times{when, when};
      ASSERT_EQ(::utime((entry + "/header").c_str(), &times), 0);
    }
    if (c.setting) {
      QFile ini(program.QPath() + "/system/sheetload.ini");
      ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
      ini.write(QByteArray("[undo]\r\nimports_kept=") + c.setting + "\r\n");
    }
    { const ImportSession session(program.Path(), clock, removable); }
    std::vector<int> left;
    for (int i = 1; i <= 5; ++i)
      if (QFileInfo(QString::fromStdString(
                        JoinPath(undo, undorecord::EntryName(static_cast<std::uint32_t>(i)))))
              .isDir())
        left.push_back(i);
    EXPECT_EQ(left, c.left);
  }
}

}  // namespace
