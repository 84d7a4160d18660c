#pragma once
// What the device model code (`device_offset` of the settings) means: the one place that
// knows which source each code selects.

enum class DeviceSource {
  None,       // 0
  LgLines,    // 1, 2: LG U+ centrex lines
  SerialBox,  // 3, 4, 7: "CTI WORLD" caller-ID box on a serial port
  MultiLine,  // 11, 12: multi-line caller-ID unit (the serial port stays closed)
  Kt,         // 14: KT's internet-telephony Open API
  Other,      // any other code: the serial port is opened, nothing is understood on it
};

[[nodiscard]] constexpr DeviceSource DeviceSourceOf(int modelCode) {
  switch (modelCode) {
    case 0:
      return DeviceSource::None;
    case 1:
    case 2:
      return DeviceSource::LgLines;
    case 3:
    case 4:
    case 7:
      return DeviceSource::SerialBox;
    case 11:
    case 12:
      return DeviceSource::MultiLine;
    case 14:
      return DeviceSource::Kt;
    default:
      return DeviceSource::Other;
  }
}
