#pragma once
// The private Firebird server db_tests share, started before the first test and stopped after
// the last; helpers for fresh databases and program folders below its folder. Nothing may stop
// or restart it: a test that needs that starts a server of its own (OwnServer).

#include <memory>
#include <string>

#include "common/database.h"
#include "tests/support/firebirdserver.h"

FirebirdServer& TestServer();

// A new development database (schema and catalogue) on the test server; the name should be
// unique to the test. Returns the file's absolute path.
std::string NewDevDatabase(const std::string& name);

// Connection parameters for a file on the test server (or on `server`).
DbConnectParams ServerParams(const std::string& file);
DbConnectParams ServerParams(const FirebirdServer& server, const std::string& file);

// A server for one test, started; the test fails when it does not come up.
std::unique_ptr<FirebirdServer> OwnServer();
