#pragma once
// Where the suite's database file is: the DATABASE_PATH section of system/address.ini, written
// by the suite's main program and only read here, and the connection strings built from it.

#include <string>
#include <string_view>

class RemovableDriveCheck;  // common/removabledrive.h

inline constexpr const char* kDatabaseFileName = "sivarodb.fdb";

struct AddressSettings {
  int clientserver_mode = 0;            // 0: the database file is local; otherwise on a server
  int database_server_port = 3070;      // read and kept; no connection string uses it
  std::string database_server_ip;       // host name or dotted address
  std::string database_address_path;    // folder of the local database file
  std::string databasecs_address_path;  // folder of the file on the server, as it sees it
  std::string database_zip_path;
  std::string subid;  // under the reading program's own key (AddressReadOptions::subidKey)
  std::string photo_path;
  std::string voice_path;
  // The attachment's credentials. The suite's database uses built-in ones; an office may set
  // them in the same section. Never logged or shown.
  std::string database_user = "sysdba";
  std::string database_password = "plumvorex";
};

// <programFolder>/system/address.ini
[[nodiscard]] std::string AddressIniPath(const std::string& programFolder);

// What differs between the programs that read the section. Each program passes its own.
struct AddressReadOptions {
  int clientserverMode = 0;  // clientserver_mode when the key is missing
  std::string_view subidKey = "databasecs_subid";
  // databasecs_address_path when the key is missing: the database_address_path just read, or
  // (false) the value the field held before the read.
  bool serverFolderFromLocal = true;
  // Run from a removable drive, the drive's own folders replace the file's paths (server mode,
  // host and port stay).
  bool driveFolders = false;
};

// Reads the section in the order of its keys; missing keys (or a missing file) give the
// defaults of `options`. A path that is there but is no readable settings file gives the
// defaults too; `error` says why.
void LoadAddressSettings(AddressSettings& settings, const std::string& programFolder,
                         const AddressReadOptions& options, const RemovableDriveCheck& removable,
                         std::string* error = nullptr);

// A host text starting with a letter is resolved to its first IPv4 address in dotted form;
// any other text, or a name that does not resolve, is returned unchanged.
[[nodiscard]] std::string ResolveServerAddress(std::string_view host);

// The database on the server `host`:
//   subid starting with ":"   host + subid (the subid carries the whole path)
//   other subid               host:<databasecs_address_path>\<subid>\sivarodb.fdb
//   empty subid               host:<databasecs_address_path>\sivarodb.fdb
// The joins are "/" instead when databasecs_address_path is a POSIX path (starts with "/"),
// for a server on Linux. A server on another port is reached with "host/port" as host.
[[nodiscard]] std::string ServerDatabaseName(const std::string& host,
                                             const AddressSettings& settings);

// The local database file: <database_address_path>/sivarodb.fdb.
[[nodiscard]] std::string LocalDatabaseName(const AddressSettings& settings);

// For a program that opens the database in both modes: the local file when clientserver_mode is 0,
// else the server form with the resolved database_server_ip ("127.0.0.1" when that is empty).
[[nodiscard]] std::string LocalOrServerDatabaseName(const AddressSettings& settings);
