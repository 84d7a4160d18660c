#pragma once
// One private Firebird server for a whole test program: started when a test first asks for it
// and stopped after the last test, so a run that filters out the database tests starts none.
// main() registers it with ::testing::AddGlobalTestEnvironment; the tests reach the server
// through TestServer(). Nothing may stop, restart or freeze it: a test that needs that starts
// a server of its own (OwnServer).

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/firebirdserver.h"

class SharedFirebird final : public ::testing::Environment {
 public:
  SharedFirebird() { instance_ = this; }

  [[nodiscard]] static FirebirdServer& Server() {
    SharedFirebird& self = *instance_;
    if (!self.server_) {
      self.server_ = std::make_unique<FirebirdServer>();
      // Not started: every test that uses it fails on its first statement.
      if (!self.server_->Start()) ADD_FAILURE() << self.server_->LastError();
    }
    return *self.server_;
  }

  void TearDown() override { server_.reset(); }

 private:
  static inline SharedFirebird* instance_ = nullptr;
  std::unique_ptr<FirebirdServer> server_;
};

// The test program's shared server.
[[nodiscard]] inline FirebirdServer& TestServer() { return SharedFirebird::Server(); }

// A server for one test, started; the test fails when it does not come up.
[[nodiscard]] inline std::unique_ptr<FirebirdServer> OwnServer() {
  auto server = std::make_unique<FirebirdServer>();
  EXPECT_TRUE(server->Start()) << server->LastError();
  return server;
}
