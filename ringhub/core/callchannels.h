#pragma once
// Call records of a source that follows a call through its channels (the LG U+ lines): the
// row of a call the line dialled, and the updates of a call's rows found by its channel pair
// (columns CALLERCHANNEL and CALLEECHANNEL, in either order). Every outside value (channels,
// numbers, texts) is bound, never written into a statement. Texts are UTF-8.

#include <QDateTime>
#include <string>
#include <string_view>

#include "ringhub/core/callrecords.h"

class Database;

// A call that a line dialled, as the line reported it.
struct OutgoingCall {
  std::string dialled;     // the dialled number as reported (may hold other characters)
  std::string lineNumber;  // the line's own number
  std::string uniqueId;
  std::string channel;
  std::string reChannel;
};

// Fills a record made by NewCallRecord (kind "걸기") from `call`: GUBUN "부재", trunk, ids,
// channels, TELNO and CALLER. Returns the number to look up in the customer table, or empty
// when the dialled number is an extension (fewer than 7 digits; NAME becomes "내선").
[[nodiscard]] std::string FillOutgoingRecord(CallRecord& record, const OutgoingCall& call);

// The customer whose HPHONE, TEL1 or TEL2 equals `phone`; fills OID, NAME, OFFICE and the other
// common fields from the first row. NAME stays "미확인" when there is none.
bool FindOutgoingCallee(Database& db, CallerInfo& info, std::string_view phone);

// GUBUN of every row of the channel pair.
void UpdateCallGubun(Database& db, std::string_view a, std::string_view b, std::string_view gubun);

// End time `now` and the duration since the first row's CSTIME, in whole seconds truncated,
// on every row of the channel pair. Returns false when no row or no start time was found.
bool CloseCallRecord(Database& db, std::string_view a, std::string_view b, const QDateTime& now);
