/*
 * Turns the unit's caller-ID messages into incoming-call packets and hands them to
 * ServerContext::DispatchCallPacket; ring and device-change events only write a log line.
 */
#include "ringhub/sources/mcidsource.h"

#include <algorithm>

#include "common/clock.h"
#include "common/codepage.h"

namespace {

constexpr std::size_t kMessageBuffer = 1024;
constexpr char kNumberFollows = 0x02;

}  // namespace

std::optional<CallPacket> McidCallPacket(std::string_view message, const QDateTime& now) {
  // At most 1023 bytes are read, the size of the message buffer less one.
  message = message.substr(0, kMessageBuffer - 1);
  if (message.size() < 2 || message[1] != '0') return std::nullopt;
  // The port character plus one is the packet's line: port '0' gives '1'.
  CallPacket packet = CallPacket::Blank(static_cast<char>(message[0] + 1), 'I');
  PutText(packet, packet::kTimeOffset, packet::kTimeLength, PacketTime(now));
  // Example: the bytes '0','0',0x02,3,'1','2','3' copy three digits; a declared length of 9 with
  // only three digits present also copies three.
  if (message.size() > 3 && message[2] == kNumberFollows) {
    // Never more than the message holds, never more than the number field.
    const std::size_t length = std::min<std::size_t>(
        {static_cast<unsigned char>(message[3]), packet::kNumberLength, message.size() - 4});
    std::copy_n(message.data() + 4, length, packet.bytes.data() + packet::kNumberOffset);
  } else {
    packet.bytes[packet::kNumberOffset] = 'P';
  }
  return packet;
}

McidSource::McidSource(ServerContext& context, McidControl& control, QObject* parent)
    : QObject(parent), context_(context) {
  connect(&control, &McidControl::OnCidMsgRx, this, &McidSource::mcidPortCidMsgRx);
  connect(&control, &McidControl::OnRingEvent, this, &McidSource::mcidPortRingEvent);
  connect(&control, &McidControl::OnDeviceChange, this, &McidSource::mcidPortDeviceChange);
}

void McidSource::mcidPortCidMsgRx(const QString& cidMsg, short) {
  const QDateTime now = context_.clock().Now();
  // The UTF-16 text is converted to CP949 bytes before parsing; the block number is not used.
  const auto packet = McidCallPacket(cp949::FromUtf8(cidMsg.toStdString()), now);
  if (!packet) return;
  context_.DispatchCallPacket(*packet, now);
}

void McidSource::mcidPortRingEvent(const QString&, short) {
  context_.WriteLog("Ring    ", "*", " from Sp");
}

void McidSource::mcidPortDeviceChange() { context_.WriteLog("On event", "*", " :Sp DeviceChange"); }
