/*
 * Tests IniFile, which reads a settings file stored as CP949 and hands values out as UTF-8. Saving
 * rewrites only changed lines and keeps every other byte and line ending. Section and key names
 * fold ASCII case only, and the first match wins. Missing keys and sections are appended, and Save
 * replaces the file without leaving anything behind. Later tests cover files that are not regular
 * or are too large. They also cover UpdateIniFile, where writers of one file take turns through a
 * lock file beside it.
 */
#include "common/inifile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <atomic>
#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

namespace {

class IniFileTest : public testing::Test {
 protected:
  std::string PathOf(const char* name) const { return dir_.filePath(name).toStdString(); }

  // Writes in binary mode so bytes and line endings reach the file exactly as given, then returns
  // the path.
  std::string Write(const char* name, const std::string& bytes) const {
    const std::string path = PathOf(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Hidden entries are listed too, so a leftover dot-named temporary or lock file would show up.
  QStringList Entries() const {
    return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  QTemporaryDir dir_;
};

// CP949 "홍길동" and "서울"
const std::string kHong = "\xc8\xab\xb1\xe6\xb5\xbf";
const std::string kSeoul = "\xbc\xad\xbf\xef";

TEST_F(IniFileTest, RewritesOnlyTheChangedLineAndKeepsEverythingElseByteForByte) {
  const std::string before =
      "orphan=1\r\n"
      "; hand-written note " +
      kSeoul +
      "\r\n"
      "[CTI_INFO]\r\n"
      "  kt_id = old \r\n"
      "unknown_key=" +
      kHong +
      "\r\n"
      "\r\n"
      "[LG_INFO]\r\n"
      "lg_uplus_admin_url=D:\\data\r\n";
  const std::string path = Write("a.ini", before);
  IniFile ini(path);
  // The CP949 value reads back as UTF-8, and blanks around kt_id and its value are trimmed.
  EXPECT_EQ(ini.ReadString("CTI_INFO", "unknown_key", ""), "홍길동");
  EXPECT_EQ(ini.ReadString("CTI_INFO", "kt_id", ""), "old");
  EXPECT_EQ(ini.ReadString("LG_INFO", "lg_uplus_admin_url", ""), "D:\\data");
  // orphan stands before any section, so it is not found under CTI_INFO and the default comes
  // back.
  EXPECT_EQ(ini.ReadString("CTI_INFO", "orphan", "none"), "none");

  // The section and key are given in other case and still match the existing line.
  ini.WriteString("cti_info", "KT_ID", "김철수");
  ASSERT_TRUE(ini.Save());
  std::string expected = before;
  // Only the matched line changes, and 14 is the length of "  kt_id = old ". The new line has no
  // blanks and its value is written as CP949 bytes, while its CRLF and every other byte stay.
  expected.replace(expected.find("  kt_id = old "), 14, "kt_id=\xb1\xe8\xc3\xb6\xbc\xf6");
  EXPECT_EQ(Read(path), expected);
  EXPECT_EQ(IniFile(path).ReadString("CTI_INFO", "kt_id", ""), "김철수");
}

TEST_F(IniFileTest, UnchangedFilesAreWrittenBackIdentically) {
  // Covers LF endings, CRLF with bytes that are not CP949 and no final line end, and an empty
  // file. Saving without changes must return each one unchanged.
  const std::string files[] = {
      "[A]\nkey=value\n\n; comment\n",      // LF
      "[A]\r\nkey=\xff\x80 raw\r\nlast=1",  // CRLF, bytes that are no CP949, no final line end
      "",
  };
  for (const std::string& bytes : files) {
    const std::string path = Write("same.ini", bytes);
    ASSERT_TRUE(IniFile(path).Save());
    EXPECT_EQ(Read(path), bytes);
  }
}

TEST_F(IniFileTest, MissingFileSectionOrKeyGivesTheDefault) {
  // The file tests lookup edges: a key before the first section, a key of [B], and a second [A]
  // whose keys are ignored.
  const std::string path = Write("d.ini", "top=0\n[A]\nx=1\n[B]\ny=2\n[A]\nz=3\n");
  IniFile ini(path);
  EXPECT_EQ(ini.ReadString("A", "x", "-"), "1");
  EXPECT_EQ(ini.ReadString("A", "y", "-"), "-");  // belongs to B
  EXPECT_EQ(ini.ReadString("A", "z", "-"), "-");  // only the first [A] counts
  EXPECT_EQ(ini.ReadString("C", "x", "-"), "-");
  EXPECT_EQ(ini.ReadString("", "top", "-"), "-");  // keys before any section belong to none
  EXPECT_EQ(ini.ReadInteger("A", "missing", 12), 12);
  IniFile none(PathOf("absent.ini"));
  EXPECT_EQ(none.ReadString("A", "x", "def"), "def");
  EXPECT_EQ(none.ReadInteger("A", "x", 3060), 3060);
}

TEST_F(IniFileTest, NamesMatchCaseInsensitivelyAndTheFirstKeyWins) {
  // 0x81 0x41 and 0x81 0x61 are two different characters; only ASCII letters fold.
  const std::string path = Write("c.ini",
                                 " [ Sec ] \nKEY=first\nkey=second\n"
                                 "[\x81\x41]\nk=upper\n[\x81\x61]\nk=lower\n");
  IniFile ini(path);
  // Blanks inside and outside the brackets around a section name are ignored.
  EXPECT_EQ(ini.ReadString("sEC", "Key", ""), "first");
  EXPECT_EQ(ini.ReadString("\xea\xb0\xb5", "k", ""), "lower");  // U+AC35 is CP949 0x81 0x61
  ini.WriteString("SEC", "key", "changed");
  ASSERT_TRUE(ini.Save());
  // The write lands on the first matching line and keeps its key spelling KEY. The later duplicate
  // and the two byte-distinct sections stay untouched.
  EXPECT_EQ(Read(path),
            " [ Sec ] \nKEY=changed\nkey=second\n[\x81\x41]\nk=upper\n[\x81\x61]\nk=lower\n");
}

TEST_F(IniFileTest, IntegersAreDecimalTextOnly) {
  struct Case {
    const char* text;
    int expected;
  };
  // Accepted forms are surrounding blanks, one sign, leading zeros and the whole int range.
  // Anything past the range or containing other characters gives the default, -1 here.
  const Case cases[] = {{"42", 42},
                        {" -7 ", -7},
                        {"+5", 5},
                        {"007", 7},
                        {"-2147483648", INT_MIN},
                        {"2147483647", INT_MAX},
                        {"2147483648", -1},
                        {"99999999999", -1},
                        {"", -1},
                        {"12abc", -1},
                        {"0x10", -1},
                        {"$10", -1},
                        {"1 2", -1},
                        {"--1", -1},
                        {"+-1", -1},
                        {"-", -1},
                        {"1.5", -1}};
  for (const Case& c : cases) {
    const std::string path = Write("i.ini", std::string("[S]\nn=") + c.text + "\n");
    EXPECT_EQ(IniFile(path).ReadInteger("S", "n", -1), c.expected) << "text '" << c.text << "'";
  }
}

TEST_F(IniFileTest, MissingKeysAndSectionsAreAppended) {
  // In the expected text, the key added to A goes after A's last key and before its blank lines.
  // Only the first [A] takes it. C is appended after one blank line, and LF endings follow the
  // file. CR and LF inside a value each become one blank.
  const std::string path = Write("m.ini", "[A]\nx=1\n\n\n[B]\ny=2\n[A]\nw=0\n");
  IniFile ini(path);
  ini.WriteString("a", "new", "D:\\data");
  ini.WriteInteger("C", "port", 3060);
  ini.WriteString("B", "multi", "one\r\ntwo=2");
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(Read(path),
            "[A]\nx=1\nnew=D:\\data\n\n\n[B]\ny=2\nmulti=one  two=2\n[A]\nw=0\n\n[C]\nport=3060\n");
  EXPECT_EQ(IniFile(path).ReadString("A", "new", ""), "D:\\data");

  // A file that does not exist yet is written with CRLF endings, a blank line between sections,
  // and values in CP949.
  IniFile fresh(PathOf("new.ini"));
  fresh.WriteString("S", "k", "홍길동");
  fresh.WriteString("T", "k", "v");
  ASSERT_TRUE(fresh.Save());
  EXPECT_EQ(Read(PathOf("new.ini")), "[S]\r\nk=" + kHong + "\r\n\r\n[T]\r\nk=v\r\n");
}

TEST_F(IniFileTest, SaveReplacesTheFileWithoutLeavingTemporaryFiles) {
  const std::string path = Write("s.ini", "[A]\nx=1\n");
  // The 0600 mode set here must survive Save's replacement of the file.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  IniFile ini(path);
  ini.WriteString("A", "x", "2");
  std::string error;
  ASSERT_TRUE(ini.Save(&error)) << error;
  EXPECT_EQ(Entries(), QStringList{"s.ini"});
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Saving into a missing folder fails with an error naming that folder, and nothing new appears
  // in the test folder.
  IniFile lost(PathOf("no-such-folder/x.ini"));
  lost.WriteString("A", "x", "1");
  EXPECT_FALSE(lost.Save(&error));
  EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
  EXPECT_EQ(Entries(), QStringList{"s.ini"});
}

}  // namespace

namespace {

// What is no settings file reads as a missing one (with the reason) and is never replaced;
// none of these may block or read without end.
TEST_F(IniFileTest, OnlyRegularFilesOfSaneSizeAreReadAndNoneOtherIsReplaced) {
  // Each case makes a path that is not a regular file, or one over the size limit. Opening it must
  // give a read error containing the listed phrase, reads must give defaults, and Save must refuse
  // with a reason.
  const struct {
    const char* name;
    std::function<bool(const std::string&)> make;
    const char* reason;
  } cases[] = {
      {"folder", [](const std::string& p) { return QDir().mkpath(QString::fromStdString(p)); },
       "a folder"},
      {"fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, "a FIFO"},
      {"zero", [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; },
       "a device"},
      {"large",
       [](const std::string& p) {
         // A short header plus kMaxFileSize semicolons makes the file just over the limit.
         std::ofstream(p, std::ios::binary) << "[A]\nx=1\n"
                                            << std::string(IniFile::kMaxFileSize, ';');
         return true;
       },
       "larger than"},
  };
  for (const auto& c : cases) {
    const std::string path = PathOf(c.name);
    ASSERT_TRUE(c.make(path)) << c.name;
    IniFile ini(path);
    EXPECT_NE(ini.ReadError().find(c.reason), std::string::npos)
        << c.name << ": " << ini.ReadError();
    EXPECT_EQ(ini.ReadInteger("A", "x", 7), 7) << c.name;
    ini.WriteInteger("A", "x", 2);
    std::string error;
    EXPECT_FALSE(ini.Save(&error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  // After the refused saves, each path is still what it was: the FIFO and the link keep their
  // type, the folder stays a folder, and the large file stays over the limit.
  struct stat st {};
  ASSERT_EQ(::lstat(PathOf("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::lstat(PathOf("zero").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(QFileInfo(QString::fromStdString(PathOf("folder"))).isDir());
  EXPECT_GT(QFileInfo(QString::fromStdString(PathOf("large"))).size(),
            static_cast<qint64>(IniFile::kMaxFileSize));

  // A regular file, and a link to one, read as ever.
  const std::string plain = Write("plain.ini", "[A]\r\nx=3\r\n");
  ASSERT_EQ(::symlink(plain.c_str(), PathOf("link.ini").c_str()), 0);
  for (const char* name : {"plain.ini", "link.ini"}) {
    const IniFile ini(PathOf(name));
    EXPECT_TRUE(ini.ReadError().empty()) << name;
    EXPECT_EQ(ini.ReadInteger("A", "x", 0), 3) << name;
  }
  // A missing file is not a read error; it only yields defaults.
  EXPECT_TRUE(IniFile(PathOf("missing.ini")).ReadError().empty());
}

}  // namespace

// Writers of one file take turns: each change starts from the file the one before saved, so
// none is lost; one that cannot have the file in time is refused and changes nothing.
TEST_F(IniFileTest, UpdatesTakeTurnsAndAWriterThatCannotWaitIsRefused) {
  const std::string path = Write("shared.ini", "[S]\r\ncount=0\r\n");
  // 6 writers each make 20 updates. The count reaches 120 only if every read-modify-write starts
  // from the previous save.
  constexpr int kWriters = 6, kEach = 20;
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) {
        const bool saved = UpdateIniFile(
            path,
            [&](IniFile& ini) {
              // The default of -1000 makes any update that read no file stand out in the final
              // count.
              ini.WriteInteger("S", "count", ini.ReadInteger("S", "count", -1000) + 1);
              ini.WriteInteger("S", "writer" + std::to_string(w), i + 1);
            },
            nullptr, 60000);
        if (!saved) ++failures;
      }
    });
  for (std::thread& t : writers) t.join();
  EXPECT_EQ(failures, 0);
  IniFile done(path);
  EXPECT_EQ(done.ReadInteger("S", "count", -1), kWriters * kEach);
  for (int w = 0; w < kWriters; ++w)
    EXPECT_EQ(done.ReadInteger("S", "writer" + std::to_string(w), 0), kEach);

  // Holding the lock file from outside makes UpdateIniFile give up after its short wait of 50. It
  // must return false with the expected message and leave the file's bytes as they were.
  QLockFile other(QString::fromStdString(path + ".lock"));
  ASSERT_TRUE(other.tryLock(0));
  const std::string before = Read(path);
  std::string error;
  EXPECT_FALSE(UpdateIniFile(
      path, [](IniFile& ini) { ini.WriteString("S", "count", "x"); }, &error, 50));
  EXPECT_NE(error.find("다른 프로그램이 이 파일을 쓰고 있습니다"), std::string::npos) << error;
  EXPECT_EQ(Read(path), before);
}
