#pragma once
// The pieces of the incoming-call path that depend only on the packet: whether it carries a
// usable caller number, the number in display form, and the call record built from it before
// the customer lookup fills in who called.

#include <QDateTime>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "ringhub/core/callpacket.h"
#include "ringhub/core/callrecords.h"

// More than two digits among the 18 bytes of the caller number. A withheld number ("P") or a
// short one is dropped without a trace, also towards the clients.
[[nodiscard]] bool HasCallerNumber(const CallPacket& packet);

// The 18 bytes of the caller number, trimmed, in display form with a missing leading zero
// completed (0212345678 -> 02)1234-5678). UTF-8.
[[nodiscard]] std::string CallerDisplayNumber(const CallPacket& packet);

// A cleared record of the given kind with a fresh key from `counter` (which wraps at 10000)
// and `now` as its start and end time; NAME "미확인" until a customer is found.
void NewCallRecord(CallRecord& record, std::string_view kind, const QDateTime& now,
                   RowKeyCounter& counter);
// The same with a key given (the call journal hands the keys out).
void NewCallRecord(CallRecord& record, std::string_view kind, const QDateTime& now,
                   std::string key);

// The packet's own fields of the record: caller, callee and their identifiers, the caller
// number in display form and the trunk number. CP949 fields come out as UTF-8.
void FillRecordFromPacket(CallRecord& record, const CallPacket& packet);

// An incoming-call packet as the serial box builds it from its 22-byte frame: line '1',
// letter 'I', the packet time of `now`, the number at the caller-number field, blank padded.
[[nodiscard]] CallPacket MakeRingPacket(std::string_view number, const QDateTime& now);
