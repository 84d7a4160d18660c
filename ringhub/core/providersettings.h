#pragma once
// Settings of the telecom providers' replacement controls, keys of section CTI_INFO of
// system/cti_cs.ini that the settings dialog does not edit (so the settings writer keeps
// them as written). See docs/provider-links.md.

#include <string>

class IniFile;

struct ProviderSettings {
  std::string kt_api_address = "127.0.0.1:3071";  // KT's Open API link
  std::string lg_api_address = "127.0.0.1:3072";  // LG U+'s Open API link (one connection per line)
  std::string mcid_address = "127.0.0.1:3073";    // the multi-line caller-ID unit
  std::string kt_page_myinfo = "http://127.0.0.1:3074/myinfo";
  std::string kt_page_findpasswd = "http://127.0.0.1:3074/findpasswd";
  std::string kt_page_linejoin = "http://127.0.0.1:3074/linejoin";
  std::string kt_page_help = "http://127.0.0.1:3074/help";
  std::string kt_page_userjoin = "http://127.0.0.1:3074/userjoin";
  // Exchange recording of LG U+ calls when they connect: 0 never, 2 always. (1, "when the
  // client of the extension asks", needs fields the client protocol cannot carry; it reads as 0.)
  int lg_record_mode = 0;
  // 0 skips the internet check before an LG U+ line logs in (an exchange on this machine).
  int lg_check_internet = 1;
};

void LoadProviderSettings(ProviderSettings& settings, const IniFile& ini);
