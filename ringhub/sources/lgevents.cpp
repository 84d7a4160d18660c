/*
 * Pulls keyed values out of "|"-separated LG U+ event texts into LgEventFields, with one parser
 * for each event kind. Each parser calls Store once per field: it extracts the value with
 * ExtractEventValue and cuts it to the field's width less one byte with cp949::Truncate. A field
 * whose key is absent becomes empty. ParseLoginResult also splits the stored msg at commas into
 * msgParts.
 */
#include "ringhub/sources/lgevents.h"

#include <cctype>

#include "common/codepage.h"

namespace {

// A field of `width` bytes holds width - 1 bytes of text and its terminator.
void Store(std::string& field, std::size_t width, std::string_view text, std::string_view key) {
  // With width 6, a kTooBig value is cut to "TOO B".
  field = std::string(cp949::Truncate(ExtractEventValue(text, key), width - 1));
}

}  // namespace

std::string ExtractEventValue(std::string_view text, std::string_view key) {
  std::string wanted(key);
  // Upper-casing lets callers pass "status" for the STATUS key.
  for (char& c : wanted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Keys that already end in ":" are used as they are, so "CHANNEL1:" and "channel1" search the
  // same text.
  if (wanted.find(':') == std::string::npos) wanted += ':';

  // The search is a plain substring search: in "RECHANNEL:a|CHANNEL:b", the key "channel" finds
  // "a".
  const std::size_t at = text.find(wanted);
  if (at == std::string_view::npos) return {};
  const std::size_t begin = at + wanted.size();
  const std::size_t end = text.find('|', begin);
  const std::string_view value =
      text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
  // A value of 250 bytes or more is replaced by kTooBig, not cut.
  if (value.size() >= lgevent::kMaxValue) return std::string(lgevent::kTooBig);
  return std::string(value);
}

void SplitFields(std::string_view source, std::string* parts, int count, char separator) {
  for (int i = 0; i < count; ++i) {
    // The part is cleared first, so a separator-less rest of 60 bytes or more leaves it empty.
    parts[i].clear();
    const std::size_t at = source.find(separator);
    if (at == std::string_view::npos) {
      // For "a,b" with count 3, the parts become "a" and "b", and the third is left as it was.
      if (source.size() < lgevent::kPartWidth) parts[i] = std::string(source);
      return;
    }
    parts[i] = std::string(cp949::Truncate(source.substr(0, at), lgevent::kPartWidth - 1));
    source.remove_prefix(at + 1);
  }
}

void ParseLoginResult(LgEventFields& f, std::string_view text) {
  Store(f.status, 6, text, "status");
  Store(f.exten, 22, text, "exten");
  Store(f.loginCallerId, 22, text, "callerid");
  Store(f.domain, 42, text, "domain");
  // msg keeps 79 bytes before it is split into the three msgParts.
  Store(f.msg, 80, text, "msg");
  SplitFields(f.msg, f.msgParts.data(), static_cast<int>(f.msgParts.size()), ',');
}

void ParseRingEvent(LgEventFields& f, std::string_view text) {
  Store(f.isDial, 6, text, "isdial");
  Store(f.channel, 42, text, "channel");
  Store(f.uniqueId, 72, text, "uniqueid");
  Store(f.reChannel, 42, text, "rechannel");
  Store(f.inExten, 22, text, "inexten");
  Store(f.agent, 22, text, "agent");
  Store(f.atXfer, 42, text, "atxfer");
  // Ring and login results both use the CALLERID key but store it in different fields.
  Store(f.ringCallerId, 22, text, "callerid");
}

void ParseChannelList(LgEventFields& f, std::string_view text) {
  Store(f.channel1, 42, text, "CHANNEL1:");
  Store(f.channel2, 42, text, "CHANNEL2:");
  Store(f.uniqueId1, 72, text, "UNIQUEID1:");
  Store(f.uniqueId2, 72, text, "UNIQUEID2:");
  Store(f.caller1Id, 22, text, "CALLER1ID:");
  Store(f.caller2Id, 22, text, "CALLER2ID:");
  Store(f.listInExten, 22, text, "INEXTEN:");
}

void ParseChannelOut(LgEventFields& f, std::string_view text) {
  Store(f.outChannel, 42, text, "CHANNEL:");
  Store(f.outReChannel, 42, text, "RECHANNEL:");
  Store(f.outUniqueId, 72, text, "UNIQUEID:");
  Store(f.srcUniqueId, 72, text, "SRCUNIQUEID:");
  Store(f.hCause, 22, text, "HCAUSE:");
}

void ParseCommandResult(LgEventFields& f, std::string_view text) {
  Store(f.cmd, 40, text, "CMD:");
  Store(f.act, 40, text, "ACT:");
  Store(f.res, 250, text, "RES:");
}
