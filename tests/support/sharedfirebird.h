#pragma once
// One private Firebird server for a whole test program: started before the first test and
// stopped after the last. main() registers it with ::testing::AddGlobalTestEnvironment; the
// tests reach the server through SharedFirebird::Server().

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/firebirdserver.h"

class SharedFirebird final : public ::testing::Environment {
 public:
  SharedFirebird() { instance_ = this; }

  [[nodiscard]] static FirebirdServer& Server() { return *instance_->server_; }

  void SetUp() override {
    server_ = std::make_unique<FirebirdServer>();
    ASSERT_TRUE(server_->Start()) << server_->LastError();
  }
  void TearDown() override { server_.reset(); }

 private:
  static inline SharedFirebird* instance_ = nullptr;
  std::unique_ptr<FirebirdServer> server_;
};
