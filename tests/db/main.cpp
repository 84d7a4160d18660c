/*
 * Runs the db tests against one Firebird server shared by all of them. A gtest global environment
 * starts it on a fixed port before the first test and deletes it after the last. The helpers
 * declared in dbtesting.h reach it through TestServer().
 */
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "tests/db/dbtesting.h"

namespace {

// Ports 3200-3299 belong to these tests.
constexpr int kServerPort = 3200;

// Set by ServerEnvironment::SetUp and reset to null in TearDown. TestServer() dereferences it, so
// it may only be called while the tests run.
FirebirdServer* server = nullptr;

class ServerEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    server = new FirebirdServer(kServerPort);
    ASSERT_TRUE(server->Start()) << server->LastError();
  }
  void TearDown() override {
    delete server;
    server = nullptr;
  }
};

}  // namespace

FirebirdServer& TestServer() { return *server; }

std::string NewDevDatabase(const std::string& name) {
  const std::string path = TestServer().FilePath(name);
  TestServer().CreateDevDatabase(path);
  return path;
}

DbConnectParams ServerParams(const std::string& file) {
  DbConnectParams params;
  params.database = TestServer().Url(file);
  params.password = TestServer().Password();
  return params;
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ServerEnvironment);
  // The environment registered above wraps every test, so the server lives exactly as long as the
  // run.
  return RUN_ALL_TESTS();
}
