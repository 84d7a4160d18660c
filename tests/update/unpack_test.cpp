/*
 * Tests the upgrade unpacker against archives built entry by entry with MakeZip. Archives with
 * unsafe names or entry types, or too large for the limits or for the target file system, are
 * refused and the target folder is left untouched. Good archives are unpacked with folders,
 * overwrites, CP949 and UTF-8 names, executable bits and progress reports. DeleteFilesIn and the
 * copy and run of the install script are tested too. Each case works inside its own QTemporaryDir
 * held by Folder, so no case sees another's files.
 */
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QProcess>

#include <cerrno>
#include <cstring>

#include "common/codepage.h"
#include "tests/update/updatetesting.h"
#include "update/core/installscript.h"
#include "update/core/unpack.h"

namespace {

// Collects the callbacks UnpackUpgrade makes, so a test can check the order of new names, that the
// announced total equals the bytes reported, and that the batch was closed.
class Recorder final : public UnpackProgress {
 public:
  // Each kind fills its own field and other kinds are ignored; ProgressUpdate sizes are summed
  // rather than kept, so their sum can be compared with the TotalSize value.
  void OnUnpackProgress(UnpackProgressKind kind, const std::string& name,
                        std::int64_t size) override {
    if (kind == UnpackProgressKind::NewFile) names.push_back(name);
    if (kind == UnpackProgressKind::ProgressUpdate) bytes += size;
    if (kind == UnpackProgressKind::TotalSize) total = size;
    if (kind == UnpackProgressKind::EndOfBatch) ended = true;
  }
  std::vector<std::string> names;
  std::int64_t bytes = 0;
  // -1 until a TotalSize call arrives, so a missing total can never equal the summed bytes, which
  // start at 0.
  std::int64_t total = -1;
  bool ended = false;
};

// Owns a temporary folder that is removed when the Folder goes out of scope; Path only joins a
// name onto it with a slash and does not check that it exists.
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
  // Every case puts this harmless entry first, so a Temp folder still empty afterwards proves the
  // whole archive was checked before the first entry was written.
  const ZipEntry first{"aaa.txt", "written first if anything were"};
  // Name and type cases use the default limits. "too many bytes" puts a 1 MiB entry against a 512
  // KiB limit (1 << 20 against 1 << 19), and "too many entries" puts four entries against
  // maxEntries 3.
  const std::vector<Case> cases = {
      {"parent folder", {first, {"../evil.txt", "x"}}, UnpackStatus::Unsafe, {}},
      {"parent folder inside", {first, {"sub/../../evil.txt", "x"}}, UnpackStatus::Unsafe, {}},
      {"backslash parent folder", {first, {"..\\evil.txt", "x"}}, UnpackStatus::Unsafe, {}},
      {"absolute path", {first, {"/tmp/evil.txt", "x"}}, UnpackStatus::Unsafe, {}},
      {"drive letter", {first, {"C:/evil.txt", "x"}}, UnpackStatus::Unsafe, {}},
      {"link entry", {first, {"link", "/etc/passwd", 0120777}}, UnpackStatus::Unsafe, {}},
      {"device entry", {first, {"dev", "", 0020644}}, UnpackStatus::Unsafe, {}},
      {"too many bytes",
       {first, {"big.bin", std::string(1 << 20, '\0')}},
       UnpackStatus::TooLarge,
       {.maxTotalBytes = 1 << 19, .maxEntries = 100}},
      {"too many entries",
       {first, {"b", "1"}, {"c", "2"}, {"d", "3"}},
       UnpackStatus::TooLarge,
       {.maxTotalBytes = 1 << 30, .maxEntries = 3}},
  };
  for (const auto& c : cases) {
    Folder f;
    std::string error;
    ASSERT_TRUE(MakeZip(f.Path("upgrade.zip"), c.entries, &error)) << c.what << ": " << error;
    // Temp exists before the unpack, so its emptiness afterwards means nothing was written;
    // evil.txt one level up must not appear either.
    mkdir(f.Path("Temp").c_str(), 0755);
    const UnpackResult r = UnpackUpgrade(f.Path("upgrade.zip"), f.Path("Temp"), nullptr, c.limits);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.error;
    // A refusal always comes with a message, whatever its status.
    EXPECT_FALSE(r.error.empty()) << c.what;
    EXPECT_TRUE(FolderNames(f.Path("Temp")).empty()) << c.what;
    EXPECT_FALSE(Exists(f.Path("evil.txt"))) << c.what;
  }
}

TEST(UnpackUpgrade, UnpacksWithFoldersOverwritesAndReadsCp949Names) {
  Folder f;
  // Stored as CP949 bytes without the UTF-8 flag; the unpacker must turn it back into this UTF-8
  // path, including its subfolder.
  const std::string korean = "업그레이드/설명.txt";
  std::string error;
  // Mode 0100755 on the last entry marks a regular file with execute bits, which access(X_OK)
  // checks afterwards.
  ASSERT_TRUE(MakeZip(f.Path("upgrade.zip"),
                      {{"upgrade.bat", "echo new\n"},
                       {cp949::FromUtf8(korean), "cp949 name", 0, true},
                       {"유니코드.txt", "utf-8 name"},
                       {"bin/tool.sh", "#!/bin/sh\n", 0100755}},
                      &error))
      << error;
  const std::string temp = f.Path("Temp");
  mkdir(temp.c_str(), 0755);
  // An older script is already in place and must be overwritten by the archive's copy.
  WriteFileText(temp + "/upgrade.bat", "echo old\n");
  // A link left in the folder is replaced, not written through.
  WriteFileText(f.Path("outside.txt"), "keep");
  // The link carries the same name as the UTF-8 entry, so writing that entry is what replaces it.
  ASSERT_EQ(symlink(f.Path("outside.txt").c_str(), (temp + "/유니코드.txt").c_str()), 0);

  Recorder progress;
  const UnpackResult r = UnpackUpgrade(f.Path("upgrade.zip"), temp, &progress);
  ASSERT_EQ(r.status, UnpackStatus::Done) << r.error;
  // The count is of the four entries written; the folders made for their paths add nothing to it.
  EXPECT_EQ(r.files, 4);
  EXPECT_EQ(ReadFileText(temp + "/upgrade.bat"), "echo new\n");
  EXPECT_EQ(ReadFileText(temp + "/" + korean), "cp949 name");
  EXPECT_EQ(ReadFileText(temp + "/유니코드.txt"), "utf-8 name");
  EXPECT_EQ(ReadFileText(f.Path("outside.txt")), "keep");
  EXPECT_EQ(access((temp + "/bin/tool.sh").c_str(), X_OK), 0);
  // NewFile names arrive in archive order and in UTF-8, with the CP949 name already decoded.
  EXPECT_EQ(progress.names,
            (std::vector<std::string>{"upgrade.bat", korean, "유니코드.txt", "bin/tool.sh"}));
  // The TotalSize announced before writing matches the sum of every ProgressUpdate size.
  EXPECT_EQ(progress.total, progress.bytes);
  EXPECT_TRUE(progress.ended);
}

// A failure half way through the archive leaves the folder exactly as it was: the earlier
// entries, written already, never replace what stood there, and no partial tree remains.
TEST(UnpackUpgrade, AFailureHalfWayLeavesTheFolderAsItWas) {
  // Thirty components of 200 characters give a path of more than 6000 bytes.
  std::string deep;
  for (int i = 0; i < 30; ++i) deep += std::string(200, 'd') + "/";
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
  };
  const ZipEntry script{"upgrade.bat", "echo new\n"};
  // Each case starts with upgrade.bat and, in most cases, another good entry, so the failing entry
  // comes after files were already written; the old upgrade.bat must still be there, unchanged.
  const std::vector<Case> cases = {
      {"a file, then a folder of the same name",
       {script, {"x/one.txt", "1"}, {"a", "file"}, {"a/b", "under a file"}}},
      {"a folder, then a file of the same name", {script, {"a/b", "in a folder"}, {"a", "file"}}},
      {"a path longer than the system allows",
       {script, {"x/one.txt", "1"}, {deep + "file.txt", "deep"}}},
      {"a name longer than the system allows",
       {script, {"x/one.txt", "1"}, {std::string(300, 'n'), "long"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    std::string error;
    ASSERT_TRUE(MakeZip(f.Path("upgrade.zip"), c.entries, &error)) << error;
    const std::string temp = f.Path("Temp");
    // WriteFileText creates Temp itself. .settings is a file the archive never names, and it must
    // survive the failure.
    WriteFileText(temp + "/upgrade.bat", "echo old\n");
    WriteFileText(temp + "/.settings", "kept");
    const UnpackResult r = UnpackUpgrade(f.Path("upgrade.zip"), temp, nullptr);
    EXPECT_EQ(r.status, UnpackStatus::Failed) << r.error;
    // FolderNames sorts, so exactly these two names means that neither x/ nor a/ nor any other
    // partial tree is left behind.
    EXPECT_EQ(FolderNames(temp), (std::vector<std::string>{".settings", "upgrade.bat"}));
    EXPECT_EQ(ReadFileText(temp + "/upgrade.bat"), "echo old\n");
  }
}

// A small file system mounted for the test (root only): free room is counted in the file
// system's blocks and inodes, so an archive of many small files that fits in bytes but not
// in blocks is refused before anything is written.
TEST(UnpackUpgrade, CountsRoomInBlocksAndInodesOfASmallFileSystem) {
  // mount needs root; without it the test is skipped rather than failed.
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  // In the first case 400 files of 100 bytes come to 40,000 bytes, but each file takes at least
  // one 4 KiB block, and 400 blocks exceed 256. The second case needs 300 inodes where 200 are
  // allowed. The third needs about 100 blocks and 100 inodes plus the folder, which fits within
  // both limits.
  struct Case {
    const char* what;
    const char* mountOptions;
    int files;
    std::size_t fileBytes;
    UnpackStatus status;
  };
  // 1 MiB is 256 blocks of 4 KiB.
  const std::vector<Case> cases = {
      {"many small files: 40 KB in bytes, 400 blocks", "size=1m,nr_inodes=10000", 400, 100,
       UnpackStatus::TooLarge},
      {"many empty files: 300 inodes", "size=4m,nr_inodes=200", 300, 0, UnpackStatus::TooLarge},
      {"few small files", "size=1m,nr_inodes=200", 100, 100, UnpackStatus::Done},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Folder f;
    const std::string mounted = f.Path("small");
    mkdir(mounted.c_str(), 0755);
    // The size and inode caps come from each case's mount options; a failed mount skips the whole
    // test.
    if (mount("tmpfs", mounted.c_str(), "tmpfs", 0, c.mountOptions) != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    std::vector<ZipEntry> entries;
    // All files go under many/, so a Done result shows up as a single folder holding every file.
    for (int i = 0; i < c.files; ++i) {
      entries.push_back({"many/f" + std::to_string(i) + ".txt", std::string(c.fileBytes, 'x')});
    }
    std::string error;
    ASSERT_TRUE(MakeZip(f.Path("upgrade.zip"), entries, &error)) << error;
    const UnpackResult r = UnpackUpgrade(f.Path("upgrade.zip"), mounted, nullptr);
    EXPECT_EQ(r.status, c.status) << r.error;
    if (c.status == UnpackStatus::Done) {
      EXPECT_EQ(FolderNames(mounted + "/many").size(), static_cast<std::size_t>(c.files));
      EXPECT_EQ(FolderNames(mounted), std::vector<std::string>{"many"});
    } else {
      // A refused archive leaves the mounted root with no entries at all.
      EXPECT_TRUE(FolderNames(mounted).empty());
    }
    // MNT_DETACH unmounts even while something still holds the mount, so Folder can remove the
    // directory afterwards.
    EXPECT_EQ(umount2(mounted.c_str(), MNT_DETACH), 0) << std::strerror(errno);
  }
}

TEST(UnpackUpgrade, ReadsUtf8NamesThatZipOnLinuxWritesWithoutTheFlag) {
  Folder f;
  WriteFileText(f.Path("stage/리눅스.txt"), "made by zip");
  QProcess zip;
  zip.setWorkingDirectory(QString::fromStdString(f.Path("stage")));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // With C.UTF-8, zip stores the name's UTF-8 bytes without setting the UTF-8 flag, so the
  // unpacker has to recognise UTF-8 names that carry no flag.
  env.insert("LC_ALL", "C.UTF-8");
  zip.setProcessEnvironment(env);
  zip.start("zip", {"-q", QString::fromStdString(f.Path("upgrade.zip")), "리눅스.txt"});
  // Fails, showing zip's standard error, if zip is missing, takes more than 30 s, or exits with a
  // non-zero code.
  ASSERT_TRUE(zip.waitForFinished(30000) && zip.exitCode() == 0)
      << zip.readAllStandardError().toStdString();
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
  // Temp/sub is a symbolic link to a sibling folder; if links were followed, sub/file.txt would be
  // written there.
  ASSERT_EQ(symlink(f.Path("elsewhere").c_str(), (temp + "/sub").c_str()), 0);
  EXPECT_EQ(UnpackUpgrade(f.Path("upgrade.zip"), temp, nullptr).status, UnpackStatus::Unsafe);
  // Nothing reaches the link's target.
  EXPECT_TRUE(FolderNames(f.Path("elsewhere")).empty());
}

TEST(DeleteFilesIn, KeepsDottedFilesAndFolders) {
  Folder f;
  WriteFileText(f.Path(".keep"), "dot");
  WriteFileText(f.Path("upgrade.zip"), "old");
  WriteFileText(f.Path("noext"), "old");
  WriteFileText(f.Path("sub/inner.txt"), "inner");
  // With the pattern *.*, a name without a dot is deleted as well, while .keep and the subfolder
  // with its contents stay.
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
  // The copy is written as upgrade1.bat, with CR LF turned into LF and a final line break added.
  ASSERT_TRUE(CopyInstallScript(temp, &error)) << error;
  EXPECT_EQ(ReadFileText(temp + "/upgrade1.bat"),
            "echo \"$0\" > ran.txt\npwd >> ran.txt\nexit 0\n");
  ScriptOptions options;
  options.timeout = std::chrono::seconds(600);
  // The script runs in Temp: $0 gives the name of the copy, and pwd gives the folder it ran in.
  const ScriptRun run = RunInstallScript(temp, options);
  EXPECT_TRUE(run.Succeeded()) << run.error;
  EXPECT_EQ(ReadFileText(temp + "/ran.txt"), "upgrade1.bat\n" + temp + "\n");

  // A second copy replaces the first; a non-zero exit makes the run fail, and its code is reported
  // unchanged.
  WriteFileText(temp + "/upgrade.bat", "exit 7\n");
  ASSERT_TRUE(CopyInstallScript(temp, &error));
  const ScriptRun failed = RunInstallScript(temp, options);
  EXPECT_FALSE(failed.Succeeded());
  EXPECT_EQ(failed.exitCode, 7);

  std::remove((temp + "/upgrade.bat").c_str());
  // With no upgrade.bat left to copy, the copy fails.
  EXPECT_FALSE(CopyInstallScript(temp, &error));
}

}  // namespace
