/*
 * Entry point and shared helpers of the database tests. The global SharedFirebird environment
 * brings up one server that TestServer returns, and the helpers create databases on it or build
 * connection parameters for it.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "tests/common/db/dbtesting.h"
#include "tests/support/sharedfirebird.h"

FirebirdServer& TestServer() { return SharedFirebird::Server(); }

std::string NewDevDatabase(const std::string& name) {
  const std::string path = TestServer().FilePath(name);
  TestServer().CreateDevDatabase(path);
  return path;
}

DbConnectParams ServerParams(const std::string& file) { return ServerParams(TestServer(), file); }

// Builds parameters holding only the server URL of the file and the server's password.
DbConnectParams ServerParams(const FirebirdServer& server, const std::string& file) {
  DbConnectParams params;
  params.database = server.Url(file);
  params.password = server.Password();
  return params;
}

// Starts a separate server for tests that need their own. A failed start is recorded as a test
// failure, but the server is still returned.
std::unique_ptr<FirebirdServer> OwnServer() {
  auto server = std::make_unique<FirebirdServer>();
  EXPECT_TRUE(server->Start()) << server->LastError();
  return server;
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new SharedFirebird);
  return RUN_ALL_TESTS();
}
