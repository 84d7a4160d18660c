/*
 * Tests how the program folder is chosen. An option wins over SIVARO_PROGRAM_FOLDER, which wins
 * over the executable's folder, and results are made absolute and normalised. When the executable
 * sits in an installed layout, lib/sivaro with share/sivaro/defaults beside it,
 * ChooseProgramFolderFrom switches to a per-user folder under XDG_DATA_HOME. It creates that
 * folder from the defaults once, owner-only, and does not overwrite it later. The fixtures save
 * every environment variable they change and restore it, or unset it again, afterwards.
 */
#include "common/programfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <filesystem>

namespace {

// Sets or clears SIVARO_PROGRAM_FOLDER for one test and restores it afterwards.
class ProgramFolderTest : public testing::Test {
 protected:
  // The variable is cleared so each test starts from the executable-folder case. Whether it was
  // set is recorded so TearDown can tell restoring it from leaving it unset.
  void SetUp() override {
    saved_ = qgetenv(kVariable);
    hadVariable_ = qEnvironmentVariableIsSet(kVariable);
    qunsetenv(kVariable);
  }
  void TearDown() override {
    if (hadVariable_) {
      qputenv(kVariable, saved_);
    } else {
      qunsetenv(kVariable);
    }
  }

  static constexpr const char* kVariable = "SIVARO_PROGRAM_FOLDER";
  QByteArray saved_;
  bool hadVariable_ = false;
};

TEST_F(ProgramFolderTest, OptionBeatsVariableBeatsExecutableFolder) {
  // Without an option or the variable, the result is the folder of the running executable as
  // /proc/self/exe resolves it.
  const std::string exeFolder =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  EXPECT_EQ(ProgramFolderFrom(""), exeFolder);

  qputenv(kVariable, "/srv/office/");
  // A trailing slash is dropped.
  EXPECT_EQ(ProgramFolderFrom(""), "/srv/office");
  EXPECT_EQ(ProgramFolderFrom("/opt/ringhub"), "/opt/ringhub");
  // ".." parts are resolved away.
  EXPECT_EQ(ProgramFolderFrom("/opt/x/../ringhub/"), "/opt/ringhub");
}

TEST_F(ProgramFolderTest, RelativeFoldersBecomeAbsolute) {
  EXPECT_EQ(ProgramFolderFrom("demo"), QDir::current().filePath("demo").toStdString());
}

// An installed layout below a temporary prefix: <prefix>/lib/sivaro beside the package's
// defaults, and a data home of the test's own.
class InstalledProgramFolderTest : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    savedDataHome_ = qgetenv("XDG_DATA_HOME");
    hadDataHome_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    // Pointing XDG_DATA_HOME into the temporary folder keeps the per-user folder the test creates
    // inside it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp_.filePath("data")));
    QDir().mkpath(tmp_.filePath("usr/lib/sivaro"));
    QDir().mkpath(tmp_.filePath("usr/share/sivaro/defaults/system"));
    Write(tmp_.filePath("usr/share/sivaro/defaults/system/address.ini"), "[DATABASE_PATH]\n");
  }
  void TearDown() override {
    if (hadDataHome_) {
      qputenv("XDG_DATA_HOME", savedDataHome_);
    } else {
      qunsetenv("XDG_DATA_HOME");
    }
    ProgramFolderTest::TearDown();
  }

  static void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  static QByteArray Read(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as "(missing)", so an absent copy fails the comparison
    // visibly.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
  }

  // The permission bits of group and others.
  static int GroupOrOthers(const QString& path) {
    return (QFileInfo(path).permissions() & 0x0077).toInt();
  }

  std::string Exe() const { return tmp_.filePath("usr/lib/sivaro").toStdString(); }
  QString Own(const QString& relative) const { return tmp_.filePath("data/sivaro/" + relative); }

  QTemporaryDir tmp_;
  QByteArray savedDataHome_;
  bool hadDataHome_ = false;
};

TEST_F(InstalledProgramFolderTest,
       FirstStartMakesTheUsersFolderFromTheDefaultsAndKeepsItAfterwards) {
  // Own("") ends with a slash, and chopped(1) removes it to match the returned folder.
  EXPECT_EQ(ChooseProgramFolderFrom("", Exe()), Own("").chopped(1).toStdString());
  EXPECT_EQ(Read(Own("system/address.ini")), "[DATABASE_PATH]\n");
  // The folder and its system, Database and Temp subfolders must exist and grant nothing to group
  // or others.
  for (const char* sub : {"", "system", "Database", "Temp"}) {
    EXPECT_TRUE(QFileInfo(Own(sub)).isDir()) << sub;
    EXPECT_EQ(GroupOrOthers(Own(sub)), 0) << sub << ": owner only";
  }
  EXPECT_EQ(GroupOrOthers(Own("system/address.ini")), 0);

  // What the user changed (or emptied) is never replaced by the defaults again.
  Write(Own("system/address.ini"), "");
  (void)ChooseProgramFolderFrom("", Exe());
  EXPECT_EQ(Read(Own("system/address.ini")), "");
}

TEST_F(InstalledProgramFolderTest, OptionAndVariableStillWinAndTouchNothing) {
  EXPECT_EQ(ChooseProgramFolderFrom("/opt/office", Exe()), "/opt/office");
  qputenv(kVariable, "/srv/office");
  EXPECT_EQ(ChooseProgramFolderFrom("", Exe()), "/srv/office");
  // With an option or the variable set, no per-user folder is created.
  EXPECT_FALSE(QFileInfo::exists(Own("")));
}

TEST_F(InstalledProgramFolderTest, OnlyAnInstalledLayoutMovesTheFolder) {
  const struct {
    std::string exe;
    bool installed;
  } cases[] = {
      {Exe(), true},
      {Exe() + "/", true},
      {tmp_.filePath("build/ringhub").toStdString(), false},  // a build folder
      {tmp_.filePath("usr/bin").toStdString(), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InstalledDefaultsFolder(c.exe).empty(), !c.installed) << c.exe;
  }
  // lib/sivaro without the package's defaults beside it is an ordinary folder.
  QDir(tmp_.filePath("usr/share/sivaro")).removeRecursively();
  // Once share/sivaro is gone, the executable's folder itself is returned.
  EXPECT_EQ(ChooseProgramFolderFrom("", Exe()), Exe());
}

TEST(JoinPath, Cases) {
  struct Case {
    const char* folder;
    const char* relative;
    const char* expected;
  };
  // A slash on both sides of the join is not doubled. An empty folder gives the relative part
  // alone, and an empty relative part gives the folder alone.
  const Case cases[] = {
      {"/opt/ringhub", "system/cti_cs.ini", "/opt/ringhub/system/cti_cs.ini"},
      {"/opt/ringhub/", "/system/cti_cs.ini", "/opt/ringhub/system/cti_cs.ini"},
      {"/", "Temp", "/Temp"},
      {"", "system", "system"},
      {"/opt/ringhub", "", "/opt/ringhub"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinPath(c.folder, c.relative), c.expected) << c.folder << " + " << c.relative;
  }
}

}  // namespace
