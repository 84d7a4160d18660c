/*
 * Writes a test address.ini with the given entries in order under one DATABASE_PATH header and CR
 * LF line ends, the text passed through cp949::FromUtf8; ServerDatabaseKeys gives entries that aim
 * at a FirebirdServer database.
 */
#include "tests/support/addressini.h"

#include <QDir>
#include <fstream>
#include <stdexcept>

#include "common/codepage.h"
#include "tests/support/firebirdserver.h"

namespace testsupport {

std::string WriteAddressIni(const std::string& programFolder, const IniEntries& keys) {
  const std::string system = programFolder + "/system";
  if (!QDir().mkpath(QString::fromStdString(system)))
    throw std::runtime_error("cannot create " + system);
  std::string text = "[DATABASE_PATH]\r\n";
  for (const auto& [key, value] : keys) text += key + "=" + value + "\r\n";
  const std::string path = system + "/address.ini";
  // Binary mode keeps the CR LF pairs exactly as written.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << cp949::FromUtf8(text);
  // Checked after writing, so a failed open and a failed write both throw.
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

IniEntries ServerDatabaseKeys(const FirebirdServer& server, const std::string& file) {
  return {{"clientserver_mode", "1"},
          {"database_server_ip", "127.0.0.1/" + std::to_string(server.Port())},
          {"database_subid", ":" + server.FilePath(file)}};
}

}  // namespace testsupport
