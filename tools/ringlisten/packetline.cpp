/*
 * Turns one raw call record into text for the listener. IsFramed checks the three marker bytes,
 * DescribePacket reads fixed-offset fields through Field and Printable, and DescribeFraming
 * reports the marker bytes of a record that fails the check. Both describers return "short record"
 * for any size other than kCallPacketSize, so the fixed offsets are only read on a whole record.
 */
#include "packetline.h"

#include <cstdio>

#include "common/codepage.h"
#include "ringhub/core/callpacket.h"

namespace {

// The whole field, blanks and control characters trimmed, as UTF-8; "-" when empty.
std::string Field(std::string_view record, std::size_t offset, std::size_t length) {
  // substr cuts the length at the record's end, so a field reaching past it comes back shorter
  // instead of reading beyond the record.
  std::string_view field = record.substr(offset, length);
  // Every byte up to and including the space counts as blank, so tabs, CR, LF and NUL padding are
  // trimmed too. The unsigned cast keeps bytes of 0x80 and above, which are code-page text, from
  // being taken as negative and trimmed.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!field.empty() && blank(field.front())) field.remove_prefix(1);
  while (!field.empty() && blank(field.back())) field.remove_suffix(1);
  // A field of only spaces or NULs trims to empty and prints as "-". DescribePacket tests for that
  // same "-" to leave out an absent sid.
  return field.empty() ? std::string("-") : cp949::ToUtf8(field);
}

std::string Printable(char c) {
  if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F)
    return std::string(1, c);
  // "\x" plus two hex digits and the terminating NUL need five bytes, so eight is enough.
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
  return hex;
}

}  // namespace

bool IsFramed(std::string_view record) {
  return record.size() == kCallPacketSize && record[0] == kStx &&
         record[packet::kEtxOffset] == kEtx && record[packet::kNulOffset] == '\0';
}

std::string DescribePacket(std::string_view record) {
  using namespace packet;
  if (record.size() != kCallPacketSize) return "short record";
  std::string line = Printable(record[kLetterOffset]) + " line " + Printable(record[kLineOffset]);
  line += " time " + Field(record, kTimeOffset, kTimeLength);
  line += " number " + Field(record, kNumberOffset, kNumberLength);
  line += " display " + Field(record, kCallerOffset, kCallerLength);
  line += " callee " + Field(record, kCalleeOffset, kCalleeLength);
  line += " trunk " + Field(record, kTrunkOffset, kTrunkLength);
  if (const std::string sid = Field(record, kCallerSidOffset, kCallerSidLength); sid != "-")
    line += " sid " + sid;
  return line;
}

std::string DescribeFraming(std::string_view record) {
  if (record.size() != kCallPacketSize) return "short record";
  return "misframed: byte 0 " + Printable(record[0]) + ", byte 542 " +
         Printable(record[packet::kEtxOffset]) + ", byte 543 " +
         Printable(record[packet::kNulOffset]);
}
