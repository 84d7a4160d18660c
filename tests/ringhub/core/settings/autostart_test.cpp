/*
 * Tests for XdgAutoStart, which keeps one desktop entry in the autostart folder under a config
 * home. Enabling writes the entry with an Exec line that quotes and escapes the program and
 * folder, and enabling twice leaves one file with the same content. Disabling removes only that
 * entry and creates nothing when there is none. When no config home is passed, the path comes from
 * XDG_CONFIG_HOME if it is absolute, otherwise from the home folder's .config.
 */
#include "ringhub/core/autostart.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <fstream>
#include <iterator>

namespace {

// Reads the whole file as raw bytes; a missing file yields an empty string because the stream
// fails and the iterator range is empty.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

QStringList Entries(const QString& folder) {
  // Hidden is included so a stray dot-file would also show up, while the . and .. entries are left
  // out.
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(XdgAutoStart, EnableWritesAnEntryThatRunsTheProgramOnItsFolder) {
  QTemporaryDir config;
  XdgAutoStart autostart("/opt/ringhub/ringhub", "/home/office/.local/share/sivaro",
                         config.path().toStdString());
  autostart.SetAutoStart(true);
  // A second enable must overwrite, not append and not add a file, so the checks below see exactly
  // one entry with one set of lines.
  autostart.SetAutoStart(true);
  EXPECT_EQ(Read(autostart.EntryPath()),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=ringhub\n"
            "Exec=\"/opt/ringhub/ringhub\" --program-folder \"/home/office/.local/share/sivaro\"\n"
            "X-GNOME-Autostart-enabled=true\n");
  EXPECT_EQ(Entries(config.filePath("autostart")), QStringList{"ringhub.desktop"});
}

TEST(XdgAutoStart, ExecQuotesAndEscapesEachArgument) {
  const struct {
    const char* program;
    const char* folder;
    const char* exec;
  } cases[] = {
      {"/opt/my apps/ring\"hub$`x\\y%z", "", R"(Exec="/opt/my apps/ring\\"hub\\$\\`x\\\\y%%z")"},
      {"/usr/lib/sivaro/ringhub", "/srv/사무실 1/\"a\"$b%c\\d",
       R"(Exec="/usr/lib/sivaro/ringhub" --program-folder "/srv/사무실 1/\\"a\\"\\$b%%c\\\\d")"},
  };
  for (const auto& c : cases) {
    QTemporaryDir config;
    XdgAutoStart autostart(c.program, c.folder, config.path().toStdString());
    autostart.SetAutoStart(true);
    // The trailing newline in the search makes sure the Exec line ends right after the expected
    // text.
    EXPECT_NE(Read(autostart.EntryPath()).find(std::string(c.exec) + "\n"), std::string::npos)
        << Read(autostart.EntryPath());
  }
}

TEST(XdgAutoStart, DisableRemovesTheEntryAndIsHarmlessWithoutOne) {
  QTemporaryDir config;
  XdgAutoStart autostart("/opt/ringhub/ringhub", "/opt/ringhub", config.path().toStdString());
  autostart.SetAutoStart(false);
  // Disabling with no entry must not even create the autostart folder.
  EXPECT_TRUE(Entries(config.path()).isEmpty());  // not even the autostart folder

  ASSERT_TRUE(QDir(config.path()).mkpath("autostart"));
  // An unrelated entry must survive both enabling and disabling.
  std::ofstream(config.filePath("autostart/other.desktop").toStdString()) << "[Desktop Entry]\n";
  autostart.SetAutoStart(true);
  autostart.SetAutoStart(false);
  EXPECT_EQ(Entries(config.filePath("autostart")), QStringList{"other.desktop"});
}

TEST(XdgAutoStart, ConfigHomeFollowsTheEnvironment) {
  const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
  // The test saves both the value and whether the variable was set, because an empty but set
  // variable is not the same as an unset one.
  const bool hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", "/srv/cfg");
  // The two-argument constructor takes the config home from the environment.
  EXPECT_EQ(XdgAutoStart("/p", "/f").EntryPath(), "/srv/cfg/autostart/ringhub.desktop");
  qputenv("XDG_CONFIG_HOME", "relative/cfg");  // not absolute: ignored
  EXPECT_EQ(XdgAutoStart("/p", "/f").EntryPath(),
            QDir::homePath().toStdString() + "/.config/autostart/ringhub.desktop");
  // Restores the original environment so later tests are not affected.
  if (hadXdg) {
    qputenv("XDG_CONFIG_HOME", savedXdg);
  } else {
    qunsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
