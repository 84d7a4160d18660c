// The access key, the session cookie that stands in for it, the login throttle, the settings
// keys of section BOARD, and which of today's calls are missed.

#include <gtest/gtest.h>

#include <QFile>
#include <QLockFile>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/inifile.h"
#include "ringhub/board/boardhistory.h"
#include "ringhub/board/boardkey.h"
#include "ringhub/board/loginthrottle.h"
#include "ringhub/core/ctisettings.h"
#include "tests/support/programfolder.h"

namespace {

class BoardKey : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(boardkey::Init()); }
};

TEST_F(BoardKey, OnlyTheKeyVerifiesAsTypedOnAPhone) {
  const std::string key = boardkey::MakeKey();
  ASSERT_EQ(key.size(), 19u);  // four groups of four
  const std::string hash = boardkey::Hash(key);
  ASSERT_EQ(hash.rfind("$argon2", 0), 0u) << hash;
  EXPECT_EQ(hash.find(boardkey::Normalized(key)), std::string::npos);

  std::string loose = boardkey::Normalized(key);  // no dashes, then upper case with blanks
  EXPECT_TRUE(boardkey::Verify(key, hash));
  EXPECT_TRUE(boardkey::Verify(loose, hash));
  std::string shouted;
  for (const char c : loose) shouted += static_cast<char>(std::toupper(c)), shouted += ' ';
  EXPECT_TRUE(boardkey::Verify(shouted, hash));

  std::string other = loose;
  other[0] = other[0] == 'a' ? 'b' : 'a';
  for (const std::string& wrong : {other, std::string(), std::string("-- "), std::string(300, 'a')})
    EXPECT_FALSE(boardkey::Verify(wrong, hash)) << wrong;
  EXPECT_FALSE(boardkey::Verify(key, ""));
  EXPECT_NE(boardkey::MakeKey(), key);
}

TEST_F(BoardKey, SessionsHoldThirtyDaysAndOnlyForTheirKey) {
  const std::string hash = boardkey::Hash("abcd-efgh-jkmn-pqrs");
  const std::int64_t now = 1'800'000'000;
  const std::string session = boardkey::MakeSession(hash, now);
  EXPECT_TRUE(boardkey::CheckSession(session, hash, now));
  EXPECT_TRUE(boardkey::CheckSession(session, hash, now + boardkey::kSessionSeconds - 1));
  EXPECT_FALSE(boardkey::CheckSession(session, hash, now + boardkey::kSessionSeconds));

  // A new key (a new hash, even of the same key) ends every session of the old one.
  EXPECT_FALSE(boardkey::CheckSession(session, boardkey::Hash("abcd-efgh-jkmn-pqrs"), now));
  EXPECT_FALSE(boardkey::CheckSession(session, "", now));

  // Forged or damaged cookies.
  const std::size_t dot = session.find('.');
  std::string later = std::to_string(now + 10 * boardkey::kSessionSeconds) + session.substr(dot);
  std::string flipped = session;
  flipped.back() = flipped.back() == '0' ? '1' : '0';
  for (const std::string& bad : {later, flipped, session.substr(0, dot), session.substr(dot),
                                 std::string("x") + session, std::string()})
    EXPECT_FALSE(boardkey::CheckSession(bad, hash, now)) << bad;
}

TEST_F(BoardKey, RenewingStoresOnlyTheHashAndKeepsEveryOtherLine) {
  testsupport::TempProgramFolder folder;
  folder.WriteCtiSettings({{"main_port", "3061"}, {"kt_authkey", "hand-written"}});
  {
    IniFile ini(CtiSettingsPath(folder.Path()));
    ini.WriteString("BOARD", "port", "8090");
    ini.WriteString("BOARD", "note", "kept");
    ASSERT_TRUE(ini.Save());
  }
  std::string first, second;
  ASSERT_TRUE(RenewBoardKey(folder.Path(), first));
  const std::string firstHash = ReadBoardKeyHash(folder.Path());
  ASSERT_TRUE(boardkey::Verify(first, firstHash));
  ASSERT_TRUE(RenewBoardKey(folder.Path(), second));
  const std::string secondHash = ReadBoardKeyHash(folder.Path());
  EXPECT_FALSE(boardkey::Verify(first, secondHash));
  EXPECT_TRUE(boardkey::Verify(second, secondHash));

  QFile file(QString::fromStdString(CtiSettingsPath(folder.Path())));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::string text = file.readAll().toStdString();
  EXPECT_EQ(text.find(boardkey::Normalized(second)), std::string::npos);
  EXPECT_EQ(text.find(second), std::string::npos);
  const IniFile ini(CtiSettingsPath(folder.Path()));
  EXPECT_EQ(ini.ReadString("CTI_INFO", "kt_authkey", ""), "hand-written");
  EXPECT_EQ(ini.ReadString("BOARD", "note", ""), "kept");
  EXPECT_EQ(ini.ReadString("BOARD", "port", ""), "8090");
}

TEST(BoardSettings, ReadWithDefaultsAndSavedWithoutTouchingTheKeyHash) {
  testsupport::TempProgramFolder folder;
  folder.WriteCtiSettings({{"main_port", "3060"}});
  CtiSettings settings;
  LoadCtiSettings(settings, folder.Path());
  EXPECT_EQ(settings.board.port, 0);  // off until enabled
  EXPECT_EQ(settings.board.max_browsers, 50);
  EXPECT_EQ(settings.board.allow, "");
  EXPECT_EQ(settings.allow, "");

  settings.board.port = 8090;
  settings.board.allow = "192.168.0.0/24";
  settings.board.max_browsers = 7;
  settings.allow = "10.1.2.3, ::1";
  settings.board.key_hash = "stale hash of the dialog's copy";
  // Meanwhile another process made a new key: the dialog's save must not put the old hash back.
  ASSERT_TRUE(SaveBoardKeyHash("new hash", folder.Path()));
  ASSERT_TRUE(SaveCtiSettings(settings, folder.Path()));

  CtiSettings again;
  LoadCtiSettings(again, folder.Path());
  EXPECT_EQ(again.board.port, 8090);
  EXPECT_EQ(again.board.allow, "192.168.0.0/24");
  EXPECT_EQ(again.board.max_browsers, 7);
  EXPECT_EQ(again.allow, "10.1.2.3, ::1");
  EXPECT_EQ(again.board.key_hash, "new hash");
  EXPECT_EQ(again.main_port, 3060);

  IniFile ini(CtiSettingsPath(folder.Path()));
  ini.WriteString("BOARD", "max_browsers", "0");
  ASSERT_TRUE(ini.Save());
  LoadCtiSettings(again, folder.Path());
  EXPECT_EQ(again.board.max_browsers, 50);  // no board that nobody may open
}

TEST(LoginThrottle, FiveWrongKeysAMinutePerAddress) {
  LoginThrottle throttle;
  const auto t0 = LoginThrottle::Time{} + std::chrono::hours(1);
  for (int i = 0; i < LoginThrottle::kMaxFailures; ++i) {
    ASSERT_TRUE(throttle.Allowed("10.0.0.5", t0 + std::chrono::seconds(i)));
    throttle.Failed("10.0.0.5", t0 + std::chrono::seconds(i));
  }
  EXPECT_FALSE(throttle.Allowed("10.0.0.5", t0 + std::chrono::seconds(30)));
  EXPECT_TRUE(throttle.Allowed("10.0.0.6", t0 + std::chrono::seconds(30)));  // others are not held
  // The first failure is a minute old: one more try.
  EXPECT_TRUE(throttle.Allowed("10.0.0.5", t0 + LoginThrottle::kWindow));
  throttle.Failed("10.0.0.5", t0 + LoginThrottle::kWindow);
  EXPECT_FALSE(throttle.Allowed("10.0.0.5", t0 + LoginThrottle::kWindow));
  throttle.Succeeded("10.0.0.5");
  EXPECT_TRUE(throttle.Allowed("10.0.0.5", t0 + LoginThrottle::kWindow));
}

TEST(MissedCalls, UnansweredIncomingCallsThatNobodyReturned) {
  auto call = [](const char* time, const char* number, const char* kind, int seconds) {
    BoardCall c;
    c.time = time;
    c.number = number;
    c.kind = kind;
    c.seconds = seconds;
    return c;
  };
  // Newest first, as the table is read.
  const std::vector<BoardCall> calls = {
      call("2026-12-14 11:00:00", "010)1111-1111", "수신", 0),  // missed (latest of two)
      call("2026-12-14 10:50:00", "02)333-4444", "걸기", 0),    // called back ...
      call("2026-12-14 10:40:00", "02)333-4444", "수신", 0),    // ... so not missed
      call("2026-12-14 10:30:00", "010)1111-1111", "수신", 0),  // shown once per number
      call("2026-12-14 10:20:00", "031)555-6666", "수신", 42),  // talked on
      call("2026-12-14 10:10:00", "031)555-6666", "수신", 0),   // answered later
      call("2026-12-14 10:00:00", "", "수신", 0),               // no number: nothing to return
  };
  const std::vector<BoardCall> missed = MissedCalls(calls);
  ASSERT_EQ(missed.size(), 1u);
  EXPECT_EQ(missed[0].number, "010)1111-1111");
  EXPECT_EQ(missed[0].time, "2026-12-14 11:00:00");
}

}  // namespace

// "ringhub --board-key" and the settings dialog write the same file: while one holds it, the
// other waits for it and then starts from what the first saved.
TEST(BoardSettings, AKeyWaitsForAWriterHoldingTheFile) {
  testsupport::TempProgramFolder folder;
  folder.WriteCtiSettings({{"main_port", "3060"}});
  const std::string path = CtiSettingsPath(folder.Path());
  QLockFile dialog(QString::fromStdString(path + ".lock"));
  ASSERT_TRUE(dialog.tryLock(0));
  std::atomic<bool> saved{false};
  std::thread keyRun([&] { saved = SaveBoardKeyHash("new hash", folder.Path()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(ReadBoardKeyHash(folder.Path()), "");  // still waiting
  {
    IniFile ini(path);
    ini.WriteInteger("CTI_INFO", "main_port", 3070);
    ASSERT_TRUE(ini.Save());
  }
  dialog.unlock();
  keyRun.join();
  EXPECT_TRUE(saved);
  CtiSettings settings;
  LoadCtiSettings(settings, folder.Path());
  EXPECT_EQ(settings.board.key_hash, "new hash");
  EXPECT_EQ(settings.main_port, 3070);
}
