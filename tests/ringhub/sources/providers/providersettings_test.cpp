// The providers' link settings: defaults, reading, and surviving a save of the settings.

#include <gtest/gtest.h>

#include "ringhub/core/ctisettings.h"
#include "tests/support/programfolder.h"

namespace {

// Only the two LG keys are written, so the KT address, the MCID address and lg_check_internet come
// from LoadCtiSettings' defaults. Saving after changing device_offset must write the provider keys
// back as well, so that a second load sees both the new offset and the LG values.
TEST(ProviderSettings, ReadWithDefaultsAndKeptBySave) {
  testsupport::TempProgramFolder dir;
  const std::string folder = dir.Path();
  dir.WriteCtiSettings({{"lg_api_address", "10.0.0.5:4000"}, {"lg_record_mode", "2"}});
  CtiSettings s;
  LoadCtiSettings(s, folder);
  EXPECT_EQ(s.providers.lg_api_address, "10.0.0.5:4000");
  EXPECT_EQ(s.providers.lg_record_mode, 2);
  EXPECT_EQ(s.providers.kt_api_address, "127.0.0.1:3071");
  EXPECT_EQ(s.providers.mcid_address, "127.0.0.1:3073");
  EXPECT_EQ(s.providers.lg_check_internet, 1);

  s.device_offset = 1;
  ASSERT_TRUE(SaveCtiSettings(s, folder));
  CtiSettings again;
  LoadCtiSettings(again, folder);
  EXPECT_EQ(again.device_offset, 1);
  EXPECT_EQ(again.providers.lg_api_address, "10.0.0.5:4000");
  EXPECT_EQ(again.providers.lg_record_mode, 2);
}

// DeviceSourceOf maps a device_offset model code to its source. Code 5 is not one of the listed
// models, so it shows the fallback to Other.
TEST(DeviceSourceOf, ModelCodes) {
  EXPECT_EQ(DeviceSourceOf(0), DeviceSource::None);
  EXPECT_EQ(DeviceSourceOf(2), DeviceSource::LgLines);
  EXPECT_EQ(DeviceSourceOf(7), DeviceSource::SerialBox);
  EXPECT_EQ(DeviceSourceOf(12), DeviceSource::MultiLine);
  EXPECT_EQ(DeviceSourceOf(14), DeviceSource::Kt);
  EXPECT_EQ(DeviceSourceOf(5), DeviceSource::Other);
}

}  // namespace
