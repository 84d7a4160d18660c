#pragma once
// What the provider suites share: a simulator on a thread of its own (SimThread), and a whole
// server in a temporary program folder whose device side holds the providers' sources over
// their replacement controls.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "ringhub/core/ringhubserver.h"
#include "ringhub/sources/deviceconnector.h"
#include "ringhub/sources/providersources.h"
#include "tests/support/eventloop.h"
#include "tests/support/fakeclock.h"
#include "tests/support/fakeremovable.h"
#include "tests/support/freeport.h"
#include "tests/support/programfolder.h"
#include "tests/support/simthread.h"
#include "tests/support/testclient.h"

namespace providertest {

using testsupport::SimThread;

class Online final : public InternetCheck {
 public:
  [[nodiscard]] bool IsOnline() const override { return online; }
  bool online = true;
};

// The server with the providers' sources; pages a member operation opens are kept.
class ProviderServer : public ::testing::Test {
 protected:
  // Keys of section CTI_INFO; the client server gets a port of its own.
  void WriteSettings(std::map<std::string, std::string> keys) {
    clientPort_ = FreeTcpPort();
    keys.emplace("autorun", "1");
    keys.emplace("main_port", std::to_string(clientPort_));
    folder_.WriteCtiSettings({keys.begin(), keys.end()});
  }

  void Start() {
    server_ = std::make_unique<RinghubServer>(Folder(), clock_, removable_);
    ProviderSources::Controls controls = LoopbackControls(*server_);
    controls.kt = std::make_unique<KtLoopbackControl>(
        server_->Settings().providers,
        [this](const QString& page) { pages_.push_back(page.toStdString()); });
    auto online = std::make_unique<Online>();
    online_ = online.get();
    controls.internet = std::move(online);
    auto providers = std::make_unique<ProviderSources>(*server_, std::move(controls));
    providers_ = providers.get();
    auto connector = std::make_unique<DeviceConnector>(*server_, std::move(providers));
    connector_ = connector.get();
    server_->SetDevice(std::move(connector));
    server_->FormCreate();
    connector_->StopCountdown();  // the tests start the device themselves
  }

  std::unique_ptr<TestClient> ConnectClient() {
    auto client = std::make_unique<TestClient>(clientPort_);
    const std::size_t before = server_->Clients().Rows().size();
    EXPECT_TRUE(WaitUntil([&] { return server_->Clients().Rows().size() > before; }));
    return client;
  }

  void TearDown() override {
    if (server_) server_->FormDestroy();
    server_.reset();
  }

  [[nodiscard]] std::string Folder() const { return folder_.Path(); }

  testsupport::TempProgramFolder folder_;
  FakeClock clock_;
  FakeRemovableDrive removable_;
  quint16 clientPort_ = 0;
  std::unique_ptr<RinghubServer> server_;
  DeviceConnector* connector_ = nullptr;
  ProviderSources* providers_ = nullptr;
  Online* online_ = nullptr;
  std::vector<std::string> pages_;
};

// The field of a received packet as UTF-8 (the packet holds CP949).
std::string PacketText(const QByteArray& packet, int offset, int length);

}  // namespace providertest
