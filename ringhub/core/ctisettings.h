#pragma once
// The server's settings: one field per key of system/cti_cs.ini (sections CTI_INFO, LG_INFO and
// BOARD) plus run-time values. Texts are UTF-8 and kept whole; widths only matter where a
// value enters a fixed-size record.

#include <array>
#include <string>
#include <vector>

#include "ringhub/core/devicemodel.h"
#include "ringhub/core/providersettings.h"

inline constexpr int kLgLineCount = 10;

struct LgLineSettings {
  int lg_uplus_use = 0;
  std::string lg_uplus_no;
  std::string lg_uplus_keyno;
  std::string lg_uplus_pwd;
  std::string lg_uplus_doc;
};

// One entry of the per-counsellor extension list that the start-up log prints. No key of the
// settings file fills it.
struct ExtensionEntry {
  std::string affiliation;
  std::string counsellor;
  std::string extension;
  std::string directLine;
  std::string userId;
};

// Section BOARD: the call board in the browser.
struct BoardSettings {
  inline static constexpr int kDefaultMaxBrowsers = 50;
  int port = 0;       // 0: the board is off
  std::string allow;  // who may open it (allowlist.h); empty: this PC's networks and loopback
  int max_browsers = kDefaultMaxBrowsers;
  // The access key's password hash. Read with the other keys but written only by
  // SaveBoardKeyHash: a settings save never puts back a hash that a new key replaced meanwhile.
  std::string key_hash;
};

struct CtiSettings {
  int is_autostart = 0;
  int autorun = 0;
  int csadmin2save = 0;
  int device_offset = 0;  // device model code; its meaning: DeviceSourceOf (devicemodel.h)
  std::string com_port = "COM1";
  std::string com_speed = "19200";
  std::string cti_device_in_model = "NO";
  int kt_servertype = 1;                                                // never saved
  std::string kt_authkey = "a7c3e91d04b85f26c1e07d9a3b4f62e8d15c0a97";  // never saved
  std::string kt_id;
  std::string kt_pwd;
  std::string lg_uplus_admin_url = "https://centrex.uplus.co.kr";
  std::string lg_uplus_dcs_ip;
  std::array<LgLineSettings, kLgLineCount + 1> lines{};  // index 0 exists, never read or written
  int start_time_sec = 12;
  int dtmf_gain = 80;
  int reflash_time = 5;
  int dial_ontime = 80;
  int dial_offtime = 80;
  int main_port = 3060;
  int cti_is_memory = 0;  // never saved
  std::string allow;      // who may connect to main_port (allowlist.h); empty: everyone

  BoardSettings board;

  std::vector<ExtensionEntry> extensions;
  ProviderSettings providers;  // hand-written keys of the providers' links, never saved
};

// Path of the settings file below a program folder: <folder>/system/cti_cs.ini.
[[nodiscard]] std::string CtiSettingsPath(const std::string& programFolder);

// Reads every key in the file's order; missing keys and non-numeric integers give defaults. A
// path that is there but is no readable settings file gives the defaults too; `error` says why.
void LoadCtiSettings(CtiSettings& settings, const std::string& programFolder,
                     std::string* error = nullptr);

// Writes the saved keys of a snapshot of `settings` in their fixed order, keeping every other
// line of the file. Returns false with the reason when the file cannot be written.
[[nodiscard]] bool SaveCtiSettings(const CtiSettings& settings, const std::string& programFolder,
                                   std::string* error = nullptr);

// The KT account page's save: takes the id and password into `settings`, then saves them all.
[[nodiscard]] bool SaveKtAccount(CtiSettings& settings, std::string id, std::string pwd,
                                 const std::string& programFolder, std::string* error = nullptr);

// Stores a new access key's hash in section BOARD, leaving every other line as it is.
[[nodiscard]] bool SaveBoardKeyHash(const std::string& keyHash, const std::string& programFolder,
                                    std::string* error = nullptr);
// Only the BOARD section's key hash as the file holds it now (the board reads it again when the
// file changed, so a key made by another process takes effect at once).
[[nodiscard]] std::string ReadBoardKeyHash(const std::string& programFolder);
