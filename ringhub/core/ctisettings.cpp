/*
 * Reads and writes the server's settings in system/cti_cs.ini below the program folder. Loading
 * starts from a default-built CtiSettings and takes each field from the file only where its key is
 * there, then passes the same open IniFile to LoadProviderSettings for the provider keys. Saving
 * goes through UpdateIniFile with WriteCtiKeys, so only the dialog's keys are rewritten and every
 * other line stays. The board's key hash has its own writer and reader, so a settings save and a
 * key change never overwrite each other's value.
 */
#include "ringhub/core/ctisettings.h"

#include <string_view>

#include "common/inifile.h"
#include "common/programfolder.h"

namespace {

// Most keys live in kCti; only the admin address key is in kLg, and the board's keys are in
// kBoard.
constexpr std::string_view kCti = "CTI_INFO";
constexpr std::string_view kLg = "LG_INFO";
constexpr std::string_view kBoard = "BOARD";

std::string LineKey(std::string_view stem, int line) {
  return std::string(stem) + std::to_string(line);
}

}  // namespace

std::string CtiSettingsPath(const std::string& programFolder) {
  return JoinPath(programFolder, "system/cti_cs.ini");
}

void LoadCtiSettings(CtiSettings& s, const std::string& programFolder, std::string* error) {
  // Each read falls back on these built-in defaults, not on what `s` held before, so a missing key
  // resets that field to the header's default.
  const CtiSettings d;
  const IniFile ini(CtiSettingsPath(programFolder));
  // A read error is only reported; the reads below still run and, with nothing read, each one
  // returns its default.
  if (error) *error = ini.ReadError();
  auto integer = [&ini](std::string_view section, std::string_view key, int def) {
    return ini.ReadInteger(section, key, def);
  };
  auto text = [&ini](std::string_view section, std::string_view key, const std::string& def) {
    return ini.ReadString(section, key, def);
  };

  s.is_autostart = integer(kCti, "is_autostart", d.is_autostart);
  s.autorun = integer(kCti, "autorun", d.autorun);
  s.csadmin2save = integer(kCti, "csadmin2save", d.csadmin2save);
  s.device_offset = integer(kCti, "device_offset", d.device_offset);
  s.com_port = text(kCti, "com_port", d.com_port);
  s.com_speed = text(kCti, "com_speed", d.com_speed);
  s.cti_device_in_model = text(kCti, "cti_device_in_model", d.cti_device_in_model);
  s.kt_servertype = integer(kCti, "kt_servertype", d.kt_servertype);
  s.kt_authkey = text(kCti, "kt_authkey", d.kt_authkey);
  s.kt_id = text(kCti, "kt_id", d.kt_id);
  s.kt_pwd = text(kCti, "kt_pwd", d.kt_pwd);
  s.lg_uplus_admin_url = text(kLg, "lg_uplus_admin_url", d.lg_uplus_admin_url);
  s.lg_uplus_dcs_ip = text(kCti, "lg_uplus_dcs_ip", d.lg_uplus_dcs_ip);
  // Lines run from 1 to kLgLineCount, so the array index equals the key's suffix and element 0 is
  // left untouched.
  for (int n = 1; n <= kLgLineCount; ++n) {
    LgLineSettings& line = s.lines[n];
    const LgLineSettings& def = d.lines[n];
    line.lg_uplus_use = integer(kCti, LineKey("lg_uplus_use", n), def.lg_uplus_use);
    line.lg_uplus_no = text(kCti, LineKey("lg_uplus_no", n), def.lg_uplus_no);
    line.lg_uplus_keyno = text(kCti, LineKey("lg_uplus_keyno", n), def.lg_uplus_keyno);
    line.lg_uplus_pwd = text(kCti, LineKey("lg_uplus_pwd", n), def.lg_uplus_pwd);
    line.lg_uplus_doc = text(kCti, LineKey("lg_uplus_doc", n), def.lg_uplus_doc);
  }
  s.start_time_sec = integer(kCti, "start_time_sec", d.start_time_sec);
  s.dtmf_gain = integer(kCti, "dtmf_gain", d.dtmf_gain);
  s.reflash_time = integer(kCti, "reflash_time", d.reflash_time);
  s.dial_ontime = integer(kCti, "dial_ontime", d.dial_ontime);
  s.dial_offtime = integer(kCti, "dial_offtime", d.dial_offtime);
  s.main_port = integer(kCti, "main_port", d.main_port);
  s.cti_is_memory = integer(kCti, "cti_is_memory", d.cti_is_memory);
  s.allow = text(kCti, "allow", d.allow);
  s.board.port = integer(kBoard, "port", d.board.port);
  s.board.allow = text(kBoard, "allow", d.board.allow);
  s.board.max_browsers = integer(kBoard, "max_browsers", d.board.max_browsers);
  // A value below 1, such as 0 or -5 in the file, falls back to the default of 50; no upper bound
  // is applied.
  if (s.board.max_browsers < 1) s.board.max_browsers = d.board.max_browsers;
  s.board.key_hash = text(kBoard, "key_hash", d.board.key_hash);
  // The provider keys come from the same file contents already read, not from a second read of the
  // file.
  LoadProviderSettings(s.providers, ini);
}

namespace {

// Every key the settings dialog saves; the system folder is not created (a missing one means a
// broken installation).
void WriteCtiKeys(const CtiSettings& s, IniFile& ini) {
  // kt_servertype, kt_authkey, cti_is_memory, key_hash and the provider keys are never written
  // here, so their lines in the file stay as they are.
  ini.WriteInteger(kCti, "is_autostart", s.is_autostart);
  ini.WriteInteger(kCti, "autorun", s.autorun);
  ini.WriteInteger(kCti, "csadmin2save", s.csadmin2save);
  ini.WriteInteger(kCti, "device_offset", s.device_offset);
  ini.WriteString(kCti, "com_port", s.com_port);
  ini.WriteString(kCti, "com_speed", s.com_speed);
  ini.WriteString(kCti, "cti_device_in_model", s.cti_device_in_model);
  ini.WriteString(kCti, "kt_id", s.kt_id);
  ini.WriteString(kCti, "kt_pwd", s.kt_pwd);
  ini.WriteInteger(kCti, "start_time_sec", s.start_time_sec);
  ini.WriteInteger(kCti, "dtmf_gain", s.dtmf_gain);
  ini.WriteInteger(kCti, "reflash_time", s.reflash_time);
  ini.WriteInteger(kCti, "dial_ontime", s.dial_ontime);
  ini.WriteInteger(kCti, "dial_offtime", s.dial_offtime);
  ini.WriteString(kLg, "lg_uplus_admin_url", s.lg_uplus_admin_url);
  ini.WriteString(kCti, "lg_uplus_dcs_ip", s.lg_uplus_dcs_ip);
  // Same range and key names as the load loop, so a saved line reads back into the same index.
  for (int n = 1; n <= kLgLineCount; ++n) {
    const LgLineSettings& line = s.lines[n];
    ini.WriteInteger(kCti, LineKey("lg_uplus_use", n), line.lg_uplus_use);
    ini.WriteString(kCti, LineKey("lg_uplus_no", n), line.lg_uplus_no);
    ini.WriteString(kCti, LineKey("lg_uplus_keyno", n), line.lg_uplus_keyno);
    ini.WriteString(kCti, LineKey("lg_uplus_pwd", n), line.lg_uplus_pwd);
    ini.WriteString(kCti, LineKey("lg_uplus_doc", n), line.lg_uplus_doc);
  }
  ini.WriteInteger(kCti, "main_port", s.main_port);
  ini.WriteString(kCti, "allow", s.allow);
  ini.WriteInteger(kBoard, "port", s.board.port);
  ini.WriteString(kBoard, "allow", s.board.allow);
  ini.WriteInteger(kBoard, "max_browsers", s.board.max_browsers);
}

}  // namespace

bool SaveCtiSettings(const CtiSettings& settings, const std::string& programFolder,
                     std::string* error) {
  // The file gets the values as they were at the call, taken before any file work.
  const CtiSettings s = settings;

  // Start from the file as it is now, so hand-written keys (kt_authkey, kt_servertype,
  // cti_is_memory) and keys of other versions stay. The file's order of keys is kept; a new
  // file gets the order below. A file that exists but cannot be read (or is no settings file
  // at all) would be replaced by one holding only the saved keys, losing a hand-written
  // kt_authkey: it is left alone.
  return UpdateIniFile(
      CtiSettingsPath(programFolder), [&s](IniFile& ini) { WriteCtiKeys(s, ini); }, error);
}

bool SaveKtAccount(CtiSettings& settings, std::string id, std::string pwd,
                   const std::string& programFolder, std::string* error) {
  // The caller's settings take the new id and password before the save is tried, so they stay in
  // memory even when the save returns false.
  settings.kt_id = std::move(id);
  settings.kt_pwd = std::move(pwd);
  return SaveCtiSettings(settings, programFolder, error);
}

bool SaveBoardKeyHash(const std::string& keyHash, const std::string& programFolder,
                      std::string* error) {
  // Only key_hash in kBoard is written; the file's other keys are kept by UpdateIniFile.
  return UpdateIniFile(
      CtiSettingsPath(programFolder),
      [&keyHash](IniFile& ini) { ini.WriteString(kBoard, "key_hash", keyHash); }, error);
}

std::string ReadBoardKeyHash(const std::string& programFolder) {
  // Reads the file afresh on each call instead of using loaded settings; a missing key or
  // unreadable file gives an empty string, and any read error is dropped.
  const IniFile ini(CtiSettingsPath(programFolder));
  return ini.ReadString(kBoard, "key_hash", "");
}
