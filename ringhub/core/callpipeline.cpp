#include "ringhub/core/callpipeline.h"

#include <algorithm>

#include "common/codepage.h"
#include "common/phone.h"
#include "ringhub/core/texts.h"

namespace {

// The caller-number field as text: all 18 bytes (this field has no terminator byte of its
// own), up to a NUL, trimmed of blanks and control characters.
std::string_view RawCallerNumber(const CallPacket& packet) {
  std::string_view field(packet.data() + packet::kNumberOffset, packet::kNumberLength);
  if (const auto nul = field.find('\0'); nul != std::string_view::npos)
    field = field.substr(0, nul);
  const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!field.empty() && isBlank(field.front())) field.remove_prefix(1);
  while (!field.empty() && isBlank(field.back())) field.remove_suffix(1);
  return field;
}

std::string Utf8Field(const CallPacket& packet, std::size_t offset, std::size_t length) {
  return cp949::ToUtf8(GetPacketField(packet, offset, length));
}

// A channel field: its text fills all its bytes (it is put in without terminator, right up to
// the next field), so no byte of it is a terminator's place.
std::string ChannelField(const CallPacket& packet, std::size_t offset, std::size_t length) {
  return Utf8Field(packet, offset, length + 1);
}

}  // namespace

bool HasCallerNumber(const CallPacket& packet) {
  const std::string_view field(packet.data() + packet::kNumberOffset, packet::kNumberLength);
  // Plain ASCII reads the same in both code pages: its digits are counted where they are.
  if (cp949::IsAscii(field))
    return std::count_if(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; }) >
           2;
  return DigitsOnly(cp949::ToUtf8(field), static_cast<int>(packet::kNumberLength)).size() > 2;
}

std::string CallerDisplayNumber(const CallPacket& packet) {
  return FormatPhoneNumber(cp949::ToUtf8(RawCallerNumber(packet)), 0);
}

void NewCallRecord(CallRecord& record, std::string_view kind, const QDateTime& now,
                   RowKeyCounter& counter) {
  NewCallRecord(record, kind, now, counter.Next(now));
}

void NewCallRecord(CallRecord& record, std::string_view kind, const QDateTime& now,
                   std::string key) {
  record = CallRecord{};
  record.OID = std::move(key);
  record.USERID = "ringhub";
  record.SUBAL = std::string(kind);
  record.NAME = text::kNameUnknown;
  record.CSTIME = DbTime(now);
  record.CETIME = record.CSTIME;
}

void FillRecordFromPacket(CallRecord& record, const CallPacket& packet) {
  record.CALLER = Utf8Field(packet, packet::kCallerOffset, packet::kCallerLength);
  record.CALLEE = Utf8Field(packet, packet::kCalleeOffset, packet::kCalleeLength);
  record.CALLERSID = Utf8Field(packet, packet::kCallerSidOffset, packet::kCallerSidLength);
  record.CALLEESID = Utf8Field(packet, packet::kCalleeSidOffset, packet::kCalleeSidLength);
  record.TELNO = CallerDisplayNumber(packet);
  record.TRUNKNUM = FormatPhoneParts(Utf8Field(packet, packet::kTrunkOffset, packet::kTrunkLength),
                                     4, {}, AreaCodeSplit::ByLength);
  record.CALLERCHANNEL = ChannelField(packet, packet::kChannelOffset, packet::kChannelLength);
  record.CALLEECHANNEL = ChannelField(packet, packet::kChannel2Offset, packet::kChannel2Length);
}

CallPacket MakeRingPacket(std::string_view number, const QDateTime& now) {
  CallPacket packet = CallPacket::Blank('1', 'I');
  PutText(packet, packet::kTimeOffset, packet::kTimeLength, PacketTime(now));
  PutText(packet, packet::kNumberOffset, packet::kNumberLength, cp949::FromUtf8(number));
  return packet;
}
