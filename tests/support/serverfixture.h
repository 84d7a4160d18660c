#pragma once
// A server in a temporary program folder with a fake device, for the tests that drive the
// whole server object.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "ringhub/core/ringhubserver.h"
#include "tests/support/fakeremovable.h"
#include "tests/support/freeport.h"
#include "tests/support/programfolder.h"
#include "tests/support/ringhubtesting.h"

namespace ringhubtest {

class ServerFixture : public ::testing::Test {
 protected:
  [[nodiscard]] std::string Folder() const { return folder_.Path(); }

  // Keys of section CTI_INFO in system/cti_cs.ini.
  void WriteSettings(const std::map<std::string, std::string>& keys) {
    folder_.WriteCtiSettings({keys.begin(), keys.end()});
  }

  // Settings that open the client server on a port of its own and record calls.
  std::map<std::string, std::string> RunningSettings() {
    port_ = FreeTcpPort();
    return {{"autorun", "1"}, {"csadmin2save", "1"}, {"main_port", std::to_string(port_)}};
  }

  void Start(CallStoreFactory storeFactory = {}) {
    server_ =
        std::make_unique<RinghubServer>(Folder(), clock_, removable_, std::move(storeFactory));
    auto device = std::make_unique<FakeDevice>();
    device_ = device.get();
    server_->SetDevice(std::move(device));
    server_->FormCreate();
    // The port was free when chosen; should something have taken it since, another one.
    for (int attempt = 0; port_ != 0 && !server_->Clients().IsActive() && attempt < 5; ++attempt) {
      port_ = FreeTcpPort();
      (void)server_->Clients().Open(port_);
    }
  }

  std::unique_ptr<TestClient> Connect() {
    auto client = std::make_unique<TestClient>(port_);
    const std::size_t before = server_->Clients().Rows().size();
    EXPECT_TRUE(WaitUntil([&] { return server_->Clients().Rows().size() > before; }));
    return client;
  }

  testsupport::TempProgramFolder folder_;
  FakeClock clock_;
  FakeRemovableDrive removable_;
  quint16 port_ = 0;
  std::unique_ptr<RinghubServer> server_;
  FakeDevice* device_ = nullptr;
};

}  // namespace ringhubtest
