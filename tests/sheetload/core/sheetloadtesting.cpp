/*
 * Builds what the importer tests start from: a program folder whose address.ini points a
 * client-server connection at a freshly created development database on a given Firebird server,
 * and a grid filled from plain rows. NewProgramFolder creates the database at
 * FolderDatabaseFile(folder), so that same path is what callers pass to server.Params.
 */
#include "tests/sheetload/core/sheetloadtesting.h"

#include <QDir>

#include "tests/support/addressini.h"

std::string NewProgramFolder(const std::string& name, FirebirdServer& server) {
  const std::string folder = server.FilePath(name);
  QDir().mkpath(QString::fromStdString(folder));
  server.CreateDevDatabase(FolderDatabaseFile(folder));
  testsupport::WriteAddressIni(
      folder, {{"clientserver_mode", "1"},
               {"database_server_ip", "127.0.0.1/" + std::to_string(server.Port())},
               {"database_address_path", folder},
               {"databasecs_address_path", folder},
               {"databasecs_subid", ""},
               {"database_password", server.Password()}});
  return folder;
}

std::string FolderDatabaseFile(const std::string& folder) { return folder + "/sivarodb.fdb"; }

SheetGrid MakeGrid(const std::vector<std::string>& mapping,
                   const std::vector<std::vector<std::string>>& rows) {
  SheetGrid grid;
  // The grid is sized before any mapping or cell is set; cells past the mapping's width fall
  // outside it and, as the grid test shows, are not written.
  grid.Reset(static_cast<int>(rows.size()), static_cast<int>(mapping.size()));
  for (std::size_t c = 0; c < mapping.size(); ++c)
    grid.SetMapping(static_cast<int>(c) + 1, mapping[c]);
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      grid.SetCell(static_cast<int>(r) + 1, static_cast<int>(c) + 1, rows[r][c]);
  return grid;
}
