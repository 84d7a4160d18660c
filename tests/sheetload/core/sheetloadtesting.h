#pragma once
// What the importer's suites (core and windows) build on their program's shared Firebird
// server: program folders whose address.ini points at a fresh development database, grids, a
// fixed clock, a sink that keeps what the conversion shows.

#include <QDateTime>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/db/database.h"
#include "sheetload/core/conversion.h"
#include "sheetload/core/sheetgrid.h"
#include "tests/support/fakeclock.h"
#include "tests/support/sharedfirebird.h"

// A program folder <name>/ below the server's folder with system/address.ini naming a new
// development database <name>/sivarodb.fdb on `server` (the shared test server unless a test
// runs its own). Returns the folder; the database's connection is
// server.Params(FolderDatabaseFile(folder)).
std::string NewProgramFolder(const std::string& name, FirebirdServer& server = TestServer());
// The database file of such a folder.
std::string FolderDatabaseFile(const std::string& folder);

// Collects what the conversion shows.
class RecordingSink : public ConversionSink {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  bool Progress(int row, int) override {
    lastRow = row;
    return stopAfter == 0 || row < stopAfter;
  }
  std::vector<std::string> messages;
  int lastRow = 0;
  int stopAfter = 0;
};

// A grid from rows of cells (row 1 first) and the mapping of its columns.
SheetGrid MakeGrid(const std::vector<std::string>& mapping,
                   const std::vector<std::vector<std::string>>& rows);
