/*
 * Records everything the device side reports into public vectors. DispatchCallPacket mirrors the
 * server by storing a copy of each packet and, when device is set, answering through the device
 * hooks.
 */
#include "tests/ringhub/sources/box/serialtesting.h"

FakeServerContext::FakeServerContext() {
  settings.autorun = 1;
  settings.device_offset = 3;
}

void FakeServerContext::DispatchCallPacket(const CallPacket& packet, const QDateTime& /*arrived*/) {
  // The copy takes the NUL at kNulOffset, leaving the caller's packet untouched. cti_is_memory is
  // set before the reply, so the acknowledgement below already goes out in the long format.
  CallPacket copy = packet;
  copy.bytes[packet::kNulOffset] = '\0';
  settings.cti_is_memory = 1;
  dispatched.push_back(copy);
  // With no device hooked up, packets are only recorded.
  if (device == nullptr) return;
  if (copy.Letter() == 'I')
    device->SendBoxCommand('I', "");
  else
    device->HandleBoxLetter(copy);
}

void FakeServerContext::WriteLog(std::string_view subject, std::string_view kind,
                                 std::string_view detail) {
  logs.push_back(std::string(subject) + "|" + std::string(kind) + "|" + std::string(detail));
}

void FakeServerContext::ShowStatusLine(std::string_view text, Rgb colour) {
  statuses.push_back({std::string(text), colour});
}

void FakeServerContext::ShowTitle(std::string_view text, Rgb colour) {
  titles.push_back({std::string(text), colour});
}

const ShownText& FakeServerContext::LastTitle() const {
  // A static "(none)" entry lets callers compare text without first checking for an empty vector.
  static const ShownText none{"(none)", {}};
  return titles.empty() ? none : titles.back();
}

const ShownText& FakeServerContext::LastStatus() const {
  static const ShownText none{"(none)", {}};
  return statuses.empty() ? none : statuses.back();
}
