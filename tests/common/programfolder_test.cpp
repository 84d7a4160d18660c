#include "common/programfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <filesystem>

namespace {

// Sets or clears SIVARO_PROGRAM_FOLDER for one test and restores it afterwards.
class ProgramFolderTest : public testing::Test {
 protected:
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
  const std::string exeFolder =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  EXPECT_EQ(ProgramFolder({"prog"}), exeFolder);

  qputenv(kVariable, "/srv/office/");
  EXPECT_EQ(ProgramFolder({"prog"}), "/srv/office");
  EXPECT_EQ(ProgramFolder({"prog", "--program-folder", "/opt/ringhub"}), "/opt/ringhub");
  EXPECT_EQ(ProgramFolder({"prog", "--program-folder=/opt/x/../ringhub/"}), "/opt/ringhub");
  // A dangling option is no option.
  EXPECT_EQ(ProgramFolder({"prog", "--program-folder"}), "/srv/office");
}

TEST_F(ProgramFolderTest, RelativeFoldersBecomeAbsolute) {
  EXPECT_EQ(ProgramFolder({"prog", "--program-folder", "demo"}),
            QDir::current().filePath("demo").toStdString());
}

TEST(JoinPath, Cases) {
  struct Case {
    const char* folder;
    const char* relative;
    const char* expected;
  };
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
