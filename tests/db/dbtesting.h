#pragma once
// The one private Firebird server of db_tests, started before the first test and stopped
// after the last; helpers for fresh databases and program folders below its folder.

#include <string>

#include "common/database.h"
#include "tests/support/firebirdserver.h"

FirebirdServer& TestServer();

// A new development database (schema and catalogue) on the test server; the name should be
// unique to the test. Returns the file's absolute path.
std::string NewDevDatabase(const std::string& name);

// Connection parameters for a file on the test server.
DbConnectParams ServerParams(const std::string& file);
