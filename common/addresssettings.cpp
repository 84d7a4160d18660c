/*
 * Loads the database connection settings from system/address.ini in the program folder and turns
 * them into the name a connection opens. LoadAddressSettings fills an AddressSettings first, using
 * folders under the program folder as defaults. LocalOrServerDatabaseName then chooses by
 * clientserver_mode: a plain local path, or a host-prefixed name built by ServerDatabaseName after
 * ResolveServerAddress turns a host name into dotted IPv4.
 */
#include "common/addresssettings.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cctype>

#include "common/inifile.h"
#include "common/programfolder.h"
#include "common/removabledrive.h"

namespace {

constexpr std::string_view kSection = "DATABASE_PATH";

}  // namespace

std::string AddressIniPath(const std::string& programFolder) {
  return JoinPath(programFolder, "system/address.ini");
}

void LoadAddressSettings(AddressSettings& s, const std::string& programFolder,
                         const AddressReadOptions& options, const RemovableDriveCheck& removable,
                         std::string* error) {
  const IniFile ini(AddressIniPath(programFolder));
  // A missing or unreadable file still leaves every field set to its default; the caller only
  // learns of the failure through `error`.
  if (error) *error = ini.ReadError();
  const std::string databaseFolder = JoinPath(programFolder, "Database");
  const std::string photoFolder = JoinPath(programFolder, "Photo");
  const std::string voiceFolder = JoinPath(programFolder, "Data_Voice");

  s.clientserver_mode = ini.ReadInteger(kSection, "clientserver_mode", options.clientserverMode);
  s.database_server_port = ini.ReadInteger(kSection, "database_server_port", 3070);
  s.database_server_ip = ini.ReadString(kSection, "database_server_ip", "");
  s.database_address_path = ini.ReadString(kSection, "database_address_path", databaseFolder);
  // The fallback is either the local path read just above or the value already held in `s`, so
  // this line must follow the database_address_path read.
  s.databasecs_address_path = ini.ReadString(
      kSection, "databasecs_address_path",
      options.serverFolderFromLocal ? s.database_address_path : s.databasecs_address_path);
  s.database_zip_path = ini.ReadString(kSection, "database_zip_path", databaseFolder);
  s.subid = ini.ReadString(kSection, options.subidKey, "");
  s.photo_path = ini.ReadString(kSection, "photo_path", photoFolder);
  s.voice_path = ini.ReadString(kSection, "voice_path", voiceFolder);
  s.database_user = ini.ReadString(kSection, "database_user", "sysdba");
  s.database_password = ini.ReadString(kSection, "database_password", "plumvorex");

  // Values read from the ini are overridden here and subid is cleared. Mode, port, IP and
  // credentials keep the values read.
  if (options.driveFolders && removable.IsRemovable(programFolder)) {
    s.database_address_path = databaseFolder;
    s.databasecs_address_path = databaseFolder;
    s.database_zip_path = databaseFolder;
    s.subid.clear();
    s.photo_path = photoFolder;
    s.voice_path = voiceFolder;
  }
}

std::string ResolveServerAddress(std::string_view host) {
  if (host.empty() || !std::isalpha(static_cast<unsigned char>(host.front())))
    return std::string(host);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string name(host);
  // If the lookup fails, the name comes back as given. Otherwise only the first IPv4 result is
  // used.
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return name;
  char dotted[INET_ADDRSTRLEN] = {};
  const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  const bool ok = inet_ntop(AF_INET, &address->sin_addr, dotted, sizeof dotted) != nullptr;
  freeaddrinfo(found);
  return ok ? std::string(dotted) : name;
}

std::string ServerDatabaseName(const std::string& host, const AddressSettings& s) {
  // A subid such as ":/data/x.fdb" is appended as is, giving "host:/data/x.fdb".
  if (!s.subid.empty() && s.subid.front() == ':') return host + s.subid;
  const std::string& folder = s.databasecs_address_path;
  // With host "h", folder "D:\DB" and subid "s", the result is "h:D:\DB\s\" followed by the file
  // name.
  const char* sep = !folder.empty() && folder.front() == '/' ? "/" : "\\";
  if (!s.subid.empty()) return host + ":" + folder + sep + s.subid + sep + kDatabaseFileName;
  return host + ":" + folder + sep + kDatabaseFileName;
}

std::string LocalDatabaseName(const AddressSettings& s) {
  return JoinPath(s.database_address_path, kDatabaseFileName);
}

std::string LocalOrServerDatabaseName(const AddressSettings& s) {
  if (s.clientserver_mode == 0) return LocalDatabaseName(s);
  std::string host = ResolveServerAddress(s.database_server_ip);
  // An empty server IP, the default, falls back to the local machine.
  if (host.empty()) host = "127.0.0.1";
  return ServerDatabaseName(host, s);
}
