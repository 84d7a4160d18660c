// Serial ports as Linux names them: the kinds of device listed, the order, the USB adapter's
// description, Windows names from old settings, and a port this user may not open.

#include "ringhub/sources/portnames.h"

#include <gtest/gtest.h>

#include "ringhub/sources/deviceconnector.h"
#include "tests/ringhub/sources/box/serialtesting.h"

namespace {

// Hands back the entries it was built with, unchanged and in the same order, so any sorting,
// merging or filtering seen in the result comes from ListSerialPorts itself.
class FakePorts final : public SerialPortList {
 public:
  explicit FakePorts(std::vector<SerialPortEntry> ports) : ports_(std::move(ports)) {}
  std::vector<SerialPortEntry> Ports() const override { return ports_; }

 private:
  std::vector<SerialPortEntry> ports_;
};

// Only ttyS, ttyUSB and ttyACM followed by at least one digit count as serial devices. The builtin
// column maps COMn to ttyS(n-1) in either letter case for n from 1 to 256, so COM3 gives ttyS2.
// COM0, COM257, a leading zero and missing or non-digit suffixes give an empty string.
TEST(PortNames, SerialDeviceKindsAndWindowsNames) {
  const struct {
    const char* name;
    bool serial;
    const char* builtin;  // LinuxNameOfComPort
  } cases[] = {
      {"ttyS0", true, ""},          {"ttyUSB12", true, ""},   {"ttyACM0", true, ""},
      {"ttyS", false, ""},          {"ttyUSBx", false, ""},   {"tty0", false, ""},
      {"console", false, ""},       {"COM1", false, "ttyS0"}, {"com3", false, "ttyS2"},
      {"COM256", false, "ttyS255"}, {"COM0", false, ""},      {"COM257", false, ""},
      {"COM01", false, ""},         {"COM", false, ""},       {"COMX", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSerialDeviceName(c.name), c.serial) << c.name;
    EXPECT_EQ(LinuxNameOfComPort(c.name), c.builtin) << c.name;
  }
  // A COM name is translated and then prefixed with /dev/. An absolute path is kept as given. A
  // bare name is prefixed even when it matches no known device kind.
  EXPECT_EQ(ResolvePortPath("COM3"), "/dev/ttyS2");
  EXPECT_EQ(ResolvePortPath("/dev/pts/7"), "/dev/pts/7");
  EXPECT_EQ(ResolvePortPath("ttyNOSUCH9"), "/dev/ttyNOSUCH9");
}

TEST(PortNames, ListIsInNaturalOrderWithDescriptionsAndExtrasAfter) {
  const FakePorts system({{"ttyUSB10", "FT232R USB UART (FTDI)"},
                          {"ttyS1", ""},
                          {"ttyUSB2", "USB-Serial (Prolific)"},
                          {"ttyACM0", "CDC modem"}});
  // The system list comes out in natural order, so ttyUSB2 sorts before ttyUSB10 by number, not by
  // text. Extras follow it: ttyS1 is already listed and is not repeated, and the empty name is
  // dropped, which leaves only /dev/pts/4 at the end.
  const auto ports = ListSerialPorts(system, {"/dev/pts/4", "ttyS1", ""});
  std::vector<std::string> names;
  for (const auto& p : ports) names.push_back(p.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"ttyACM0", "ttyS1", "ttyUSB2", "ttyUSB10", "/dev/pts/4"}));
  // After sorting, index 2 is ttyUSB2, so each description stays with its own entry and not with
  // its original position.
  EXPECT_EQ(ports[2].description, "USB-Serial (Prolific)");
  EXPECT_EQ(ports[1].description, "");
}

TEST(PortNames, APortWithoutPermissionNamesTheDialoutGroup) {
  // The second argument marks a permission failure. Only then does the text point at the dialout
  // group. Otherwise the system's own reason text is included.
  const std::string denied = PortOpenFailureText("/dev/ttyUSB0", true, "Permission denied");
  EXPECT_NE(denied.find("/dev/ttyUSB0"), std::string::npos) << denied;
  EXPECT_NE(denied.find("권한이 없습니다"), std::string::npos) << denied;
  EXPECT_NE(denied.find("dialout"), std::string::npos) << denied;
  const std::string missing =
      PortOpenFailureText("/dev/ttyUSB0", false, "No such file or directory");
  EXPECT_EQ(missing.find("dialout"), std::string::npos) << missing;
  EXPECT_NE(missing.find("No such file or directory"), std::string::npos) << missing;
}

// A port that does not open is logged with its reason once, not on every retry of the countdown.
TEST(PortNames, AFailedOpenIsLoggedOncePerCause) {
  // device_offset 3 is a model that really opens the port. Three failed opens with the same path
  // and reason must leave exactly one log line.
  FakeServerContext ctx;
  DeviceConnector device{ctx};
  ctx.device = &device;
  ctx.settings.device_offset = 3;
  ctx.settings.com_port = "/dev/ttyNOSUCH-ringhub-test";
  for (int attempt = 0; attempt < 3; ++attempt) EXPECT_FALSE(device.Box().OpenDevicePort());
  ASSERT_EQ(ctx.logs.size(), 1u);
  // Log entries are subject, kind and detail joined by '|', and rfind at position 0 is a
  // starts-with test, so this prefix covers the subject, the E kind and the start of the detail.
  EXPECT_EQ(
      ctx.logs[0].rfind(
          "ERROR : 포트 열기 실패 > |E|포트 /dev/ttyNOSUCH-ringhub-test 를 열 수 없습니다", 0),
      0u)
      << ctx.logs[0];
}

}  // namespace
