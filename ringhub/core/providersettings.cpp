/*
 * Fills the provider link addresses, page addresses and two integer switches from section CTI_INFO
 * of an IniFile the caller has already opened. Each key missing from the file takes the default of
 * a fresh ProviderSettings. Nothing here writes these keys back.
 */
#include "ringhub/core/providersettings.h"

#include "common/inifile.h"

void LoadProviderSettings(ProviderSettings& s, const IniFile& ini) {
  const ProviderSettings d;
  constexpr std::string_view kSection = "CTI_INFO";
  auto text = [&](std::string_view key, const std::string& def) {
    return ini.ReadString(kSection, key, def);
  };
  s.kt_api_address = text("kt_api_address", d.kt_api_address);
  s.lg_api_address = text("lg_api_address", d.lg_api_address);
  s.mcid_address = text("mcid_address", d.mcid_address);
  s.kt_page_myinfo = text("kt_page_myinfo", d.kt_page_myinfo);
  s.kt_page_findpasswd = text("kt_page_findpasswd", d.kt_page_findpasswd);
  s.kt_page_linejoin = text("kt_page_linejoin", d.kt_page_linejoin);
  s.kt_page_help = text("kt_page_help", d.kt_page_help);
  s.kt_page_userjoin = text("kt_page_userjoin", d.kt_page_userjoin);
  // Integers go straight through ReadInteger, since the text helper above covers strings only.
  s.lg_record_mode = ini.ReadInteger(kSection, "lg_record_mode", d.lg_record_mode);
  s.lg_check_internet = ini.ReadInteger(kSection, "lg_check_internet", d.lg_check_internet);
}
