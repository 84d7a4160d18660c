#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <gtest/gtest.h>

#include "common/codepage.h"
#include "tests/update/updatetesting.h"
#include "update/core/installscript.h"
#include "update/core/unpack.h"

namespace {

class Recorder final : public UnpackProgress {
 public:
  void OnUnpackProgress(UnpackProgressKind kind, const std::string& name, std::int64_t size) override {
    if (kind == UnpackProgressKind::NewFile) names.push_back(name);
    if (kind == UnpackProgressKind::ProgressUpdate) bytes += size;
    if (kind == UnpackProgressKind::TotalSize) total = size;
    if (kind == UnpackProgressKind::EndOfBatch) ended = true;
  }
  std::vector<std::string> names;
  std::int64_t bytes = 0;
  std::int64_t total = -1;
  bool ended = false;
};

struct Folder {
  QTemporaryDir dir;
  std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
};

TEST(UnpackUpgrade, RefusesTheWholeArchiveBeforeWritingAnything) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    UnpackStatus status;
    UnpackLimits limits;
  };
  const ZipEntry first{"aaa.txt", "written first if anything were"};
  const std::vector<Case> cases = {
      {"parent folder", {first, {"../evil.txt", "x"}}, UnpackStatus::Unsafe, {}},
      {"parent folder inside", {first, {"sub/../../evil.txt", "x"}}, UnpackStatus::Unsafe, {}},
      {"backslash parent folder", {first, {"..\\evil.txt", "x"}}, UnpackStatus::Unsafe, {}},
      {"absolute path", {first, {"/tmp/evil.txt", "x"}}, UnpackStatus::Unsafe, {}},
      {"drive letter", {first, {"C:/evil.txt", "x"}}, UnpackStatus::Unsafe, {}},
      {"link entry", {first, {"link", "/etc/passwd", 0120777}}, UnpackStatus::Unsafe, {}},
      {"device entry", {first, {"dev", "", 0020644}}, UnpackStatus::Unsafe, {}},
      {"too many bytes", {first, {"big.bin", std::string(1 << 20, '\0')}}, UnpackStatus::TooLarge,
       {.maxTotalBytes = 1 << 19, .maxEntries = 100}},
      {"too many entries", {first, {"b", "1"}, {"c", "2"}, {"d", "3"}}, UnpackStatus::TooLarge,
       {.maxTotalBytes = 1 << 30, .maxEntries = 3}},
  };
  for (const auto& c : cases) {
    Folder f;
    std::string error;
    ASSERT_TRUE(MakeZip(f.Path("upgrade.zip"), c.entries, &error)) << c.what << ": " << error;
    mkdir(f.Path("Temp").c_str(), 0755);
    const UnpackResult r = UnpackUpgrade(f.Path("upgrade.zip"), f.Path("Temp"), nullptr, c.limits);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.error;
    EXPECT_FALSE(r.error.empty()) << c.what;
    EXPECT_TRUE(FolderNames(f.Path("Temp")).empty()) << c.what;
    EXPECT_FALSE(Exists(f.Path("evil.txt"))) << c.what;
  }
}

TEST(UnpackUpgrade, UnpacksWithFoldersOverwritesAndReadsCp949Names) {
  Folder f;
  const std::string korean = "업그레이드/설명.txt";
  std::string error;
  ASSERT_TRUE(MakeZip(f.Path("upgrade.zip"),
                      {{"upgrade.bat", "echo new\n"},
                       {cp949::FromUtf8(korean), "cp949 name", 0, true},
                       {"유니코드.txt", "utf-8 name"},
                       {"bin/tool.sh", "#!/bin/sh\n", 0100755}},
                      &error))
      << error;
  const std::string temp = f.Path("Temp");
  mkdir(temp.c_str(), 0755);
  WriteFileText(temp + "/upgrade.bat", "echo old\n");
  // A link left in the folder is replaced, not written through.
  WriteFileText(f.Path("outside.txt"), "keep");
  ASSERT_EQ(symlink(f.Path("outside.txt").c_str(), (temp + "/유니코드.txt").c_str()), 0);

  Recorder progress;
  const UnpackResult r = UnpackUpgrade(f.Path("upgrade.zip"), temp, &progress);
  ASSERT_EQ(r.status, UnpackStatus::Done) << r.error;
  EXPECT_EQ(r.files, 4);
  EXPECT_EQ(ReadFileText(temp + "/upgrade.bat"), "echo new\n");
  EXPECT_EQ(ReadFileText(temp + "/" + korean), "cp949 name");
  EXPECT_EQ(ReadFileText(temp + "/유니코드.txt"), "utf-8 name");
  EXPECT_EQ(ReadFileText(f.Path("outside.txt")), "keep");
  EXPECT_EQ(access((temp + "/bin/tool.sh").c_str(), X_OK), 0);
  EXPECT_EQ(progress.names, (std::vector<std::string>{"upgrade.bat", korean, "유니코드.txt", "bin/tool.sh"}));
  EXPECT_EQ(progress.total, progress.bytes);
  EXPECT_TRUE(progress.ended);
}

TEST(UnpackUpgrade, ReadsUtf8NamesThatZipOnLinuxWritesWithoutTheFlag) {
  Folder f;
  WriteFileText(f.Path("stage/리눅스.txt"), "made by zip");
  QProcess zip;
  zip.setWorkingDirectory(QString::fromStdString(f.Path("stage")));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LC_ALL", "C.UTF-8");
  zip.setProcessEnvironment(env);
  zip.start("zip", {"-q", QString::fromStdString(f.Path("upgrade.zip")), "리눅스.txt"});
  ASSERT_TRUE(zip.waitForFinished(30000) && zip.exitCode() == 0) << zip.readAllStandardError().toStdString();
  mkdir(f.Path("Temp").c_str(), 0755);
  const UnpackResult r = UnpackUpgrade(f.Path("upgrade.zip"), f.Path("Temp"), nullptr);
  ASSERT_EQ(r.status, UnpackStatus::Done) << r.error;
  EXPECT_EQ(FolderNames(f.Path("Temp")), std::vector<std::string>{"리눅스.txt"});
}

TEST(UnpackUpgrade, RefusesToWriteThroughALinkedFolder) {
  Folder f;
  std::string error;
  ASSERT_TRUE(MakeZip(f.Path("upgrade.zip"), {{"sub/file.txt", "x"}}, &error)) << error;
  const std::string temp = f.Path("Temp");
  mkdir(temp.c_str(), 0755);
  mkdir(f.Path("elsewhere").c_str(), 0755);
  ASSERT_EQ(symlink(f.Path("elsewhere").c_str(), (temp + "/sub").c_str()), 0);
  EXPECT_EQ(UnpackUpgrade(f.Path("upgrade.zip"), temp, nullptr).status, UnpackStatus::Unsafe);
  EXPECT_TRUE(FolderNames(f.Path("elsewhere")).empty());
}

TEST(DeleteFilesIn, KeepsDottedFilesAndFolders) {
  Folder f;
  WriteFileText(f.Path(".keep"), "dot");
  WriteFileText(f.Path("upgrade.zip"), "old");
  WriteFileText(f.Path("noext"), "old");
  WriteFileText(f.Path("sub/inner.txt"), "inner");
  EXPECT_TRUE(DeleteFilesIn(f.dir.path().toStdString(), "*.*"));
  EXPECT_EQ(FolderNames(f.dir.path().toStdString()), (std::vector<std::string>{".keep", "sub"}));
  EXPECT_TRUE(Exists(f.Path("sub/inner.txt")));
}

TEST(InstallScript, CopiedWithThisPlatformsLineEndsAndRunInTemp) {
  Folder f;
  const std::string temp = f.dir.path().toStdString();
  // Written on Windows with CR LF: run by /bin/sh only after the copy has LF.
  WriteFileText(temp + "/upgrade.bat", "echo \"$0\" > ran.txt\r\npwd >> ran.txt\r\nexit 0");
  std::string error;
  ASSERT_TRUE(CopyInstallScript(temp, &error)) << error;
  EXPECT_EQ(ReadFileText(temp + "/upgrade1.bat"), "echo \"$0\" > ran.txt\npwd >> ran.txt\nexit 0\n");
  const ScriptRun run = RunInstallScript(temp);
  EXPECT_TRUE(run.Succeeded()) << run.error;
  EXPECT_EQ(ReadFileText(temp + "/ran.txt"), "upgrade1.bat\n" + temp + "\n");

  WriteFileText(temp + "/upgrade.bat", "exit 7\n");
  ASSERT_TRUE(CopyInstallScript(temp, &error));
  const ScriptRun failed = RunInstallScript(temp);
  EXPECT_FALSE(failed.Succeeded());
  EXPECT_EQ(failed.exitCode, 7);

  std::remove((temp + "/upgrade.bat").c_str());
  EXPECT_FALSE(CopyInstallScript(temp, &error));
}

}  // namespace
