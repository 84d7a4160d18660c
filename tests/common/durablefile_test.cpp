/*
 * Tests the atomic file writer and WriteFileAtomically. Written data stays in a temporary file
 * beside the target until Commit replaces the target, and a writer destroyed before Commit removes
 * its temporary. Modes and error texts are checked too. The fixture reads a file whole, lists the
 * plain files in its temporary folder, and reports a file's mode bits, or -1 when stat fails.
 */
#include "common/durablefile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>

namespace {

class DurableFileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.path().toStdString() + "/" + name; }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    return whole.str();
  }
  QStringList Names() const { return QDir(dir_.path()).entryList(QDir::Files); }
  int Mode(const std::string& name) const {
    struct stat st {};
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits.
    return ::stat(Path(name).c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  }

  QTemporaryDir dir_;
};

// Pieces smaller and larger than the writer's gathering buffer arrive whole and in order; the
// name shows nothing new until the commit, and no temporary file stays behind.
TEST_F(DurableFileTest, PiecesAppearWholeOnlyAtTheCommit) {
  ASSERT_TRUE(WriteFileAtomically(Path("data"), "old", nullptr));
  std::string expected;
  files::AtomicFileWriter writer;
  ASSERT_TRUE(writer.Open(Path("data"))) << writer.Error();
  // Sizes range from 1 byte to 3000000 bytes. Each piece is filled with a letter picked from the
  // running total modulo 26, so pieces lost or put out of order change the compared text.
  for (const std::size_t size : {1u, 700000u, 500000u, 3000000u, 7u}) {
    const std::string piece(size, static_cast<char>('a' + expected.size() % 26));
    expected += piece;
    ASSERT_TRUE(writer.Write(piece)) << writer.Error();
  }
  // Before Commit, the name still reads the old content.
  EXPECT_EQ(Read("data"), "old");
  ASSERT_TRUE(writer.Commit()) << writer.Error();
  EXPECT_EQ(Read("data"), expected);
  EXPECT_EQ(Names(), QStringList{"data"});
}

TEST_F(DurableFileTest, AWriterEndedBeforeItsCommitLeavesTheOldFileAndNoTemporary) {
  ASSERT_TRUE(WriteFileAtomically(Path("data"), "old", nullptr));
  {
    files::AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(Path("data")));
    // 2u << 20 is 2097152 bytes, enough to force data into the temporary file before the writer is
    // destroyed.
    ASSERT_TRUE(writer.Write(std::string(2u << 20, 'x')));
    EXPECT_EQ(Names().size(), 2);  // the temporary file beside it
  }
  EXPECT_EQ(Read("data"), "old");
  EXPECT_EQ(Names(), QStringList{"data"});
}

// A mode asked for is set whatever the umask; without one a replaced file keeps its own.
TEST_F(DurableFileTest, ModesAskedForOrKept) {
  // A umask of 0077 would strip the group bits from 0640. Reading back exactly 0640 shows the
  // writer sets the mode itself. The umask is restored right after Open.
  const mode_t before = ::umask(0077);
  files::AtomicFileWriter writer;
  const bool opened = writer.Open(Path("private"), 0640);
  ::umask(before);
  ASSERT_TRUE(opened && writer.Commit()) << writer.Error();
  EXPECT_EQ(Mode("private"), 0640);

  ASSERT_TRUE(WriteFileAtomically(Path("shared"), "one", nullptr, 0604));
  // No mode is given here, so the replaced file keeps the 0604 set by the first write.
  ASSERT_TRUE(WriteFileAtomically(Path("shared"), "two", nullptr));
  EXPECT_EQ(Mode("shared"), 0604);
  EXPECT_EQ(Read("shared"), "two");
}

TEST_F(DurableFileTest, AFolderThatIsNotThereFailsWithTheReason) {
  files::AtomicFileWriter writer;
  EXPECT_FALSE(writer.Open(Path("missing/data")));
  // Open's error names the temporary path inside the missing folder, the target name followed by
  // .tmp- and a suffix.
  EXPECT_NE(writer.Error().find("missing/data.tmp-"), std::string::npos) << writer.Error();
  std::string error;
  EXPECT_FALSE(WriteFileAtomically(Path("missing/data"), "x", &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
  // Syncing the folder of a path fails when that folder is missing and succeeds for the existing
  // temporary folder.
  EXPECT_FALSE(files::SyncFolderOf(Path("missing/data")));
  EXPECT_TRUE(files::SyncFolderOf(Path("data")));
}

}  // namespace
