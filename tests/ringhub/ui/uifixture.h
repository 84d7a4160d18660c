/*
 * Test base for the ringhub windows. Each test gets a temporary program folder and writes its
 * settings there with WriteSettings. StartServer then builds a RinghubServer over that folder,
 * using a fake clock, removable drive and call-store journal, plus a FakeDevice unless a device is
 * given. Prompts() gives windows confirm and inform callbacks that record into the shared
 * PromptLog and answer with its answer flag. Stored() reads back from the settings file, so tests
 * check what was saved, not what the widgets show.
 */
#pragma once
// A server object in a temporary program folder, with a fake device and call store, and
// message boxes that answer as the test says and remember what they were shown.

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/inifile.h"
#include "ringhub/core/autostart.h"
#include "ringhub/core/ringhubserver.h"
#include "ringhub/ui/uistyle.h"
#include "tests/support/fakeremovable.h"
#include "tests/support/freeport.h"
#include "tests/support/programfolder.h"
#include "tests/support/ringhubtesting.h"

namespace uitest {

using namespace ringhubtest;

// What the fake prompts saw. Each confirm returns answer, false unless a test sets it; inform
// texts go to messages in order.
struct PromptLog {
  bool answer = false;
  std::vector<QString> confirmations;  // "caption|text"
  std::vector<QString> messages;
};

class UiFixture : public ::testing::Test {
 protected:
  // A folder that could not be made stops the test before any settings are written.
  void SetUp() override { ASSERT_TRUE(folder_.IsValid()); }

  [[nodiscard]] std::string Folder() const { return folder_.Path(); }

  // Writes the CTI settings and also the address file's clientserver_mode, which the dialog tests
  // use to show or hide the recording box.
  void WriteSettings(const std::map<std::string, std::string>& keys, int clientserverMode = 1) {
    folder_.WriteCtiSettings({keys.begin(), keys.end()});
    testsupport::WriteAddressIni(Folder(),
                                 {{"clientserver_mode", std::to_string(clientserverMode)}});
  }

  [[nodiscard]] std::string Stored(const std::string& key) const {
    // An absent key reads as "<missing>", so a test can tell a key that was never written from one
    // saved as empty.
    return IniFile(Folder() + "/system/cti_cs.ini").ReadString("CTI_INFO", key, "<missing>");
  }

  // The server as the program starts it, with `device` (a FakeDevice when empty).
  void StartServer(std::unique_ptr<DeviceHooks> device = nullptr) {
    server_ =
        std::make_unique<RinghubServer>(Folder(), clock_, removable_, FakeStoreFactory(journal_));
    // device_ is set only when the fixture makes the FakeDevice. With a device passed in, it keeps
    // its earlier value.
    if (!device) {
      auto fake = std::make_unique<FakeDevice>();
      device_ = fake.get();
      device = std::move(fake);
    }
    // The device is attached before FormCreate, so the server starts with it.
    server_->SetDevice(std::move(device));
    server_->FormCreate();
  }

  ui::Prompts Prompts() {
    ui::Prompts prompts;
    // Both lambdas hold their own copy of the shared_ptr, so the log lives as long as any window
    // keeps the callbacks.
    prompts.confirm = [log = prompts_](QWidget*, const QString& caption, const QString& text) {
      log->confirmations.push_back(caption + "|" + text);
      return log->answer;
    };
    prompts.inform = [log = prompts_](QWidget*, const QString& text) {
      log->messages.push_back(text);
    };
    return prompts;
  }

  // No password may reach the activity log.
  void ExpectNoSecretInLog(const std::vector<std::string>& secrets) {
    // Checks every log line against every secret, and fails on each line that contains one.
    for (const std::string& line : server_->Log().LogLines())
      for (const std::string& secret : secrets)
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }

  testsupport::TempProgramFolder folder_;
  // Declared before autoStart_, whose initialiser reads config_.path(). Members are built in
  // declaration order.
  QTemporaryDir config_;
  FakeClock clock_;
  FakeRemovableDrive removable_;
  std::shared_ptr<StoreJournal> journal_ = std::make_shared<StoreJournal>();
  std::shared_ptr<PromptLog> prompts_ = std::make_shared<PromptLog>();
  XdgAutoStart autoStart_{"/opt/ringhub/ringhub", "/opt/ringhub", config_.path().toStdString()};
  std::unique_ptr<RinghubServer> server_;
  FakeDevice* device_ = nullptr;
};

}  // namespace uitest
