#pragma once
// Caller lookup in the customer table and the call record written into CTI. Texts here are
// UTF-8; the database layer converts to and from CP949. Outside values (the phone text, a
// search value) are always bound as parameters, never spliced into the statement.

#include <QDateTime>
#include <cstddef>
#include <string>
#include <string_view>

class Database;  // common/database.h

// The lookup result, cleared before each lookup.
struct CallerInfo {
  int role = 0;  // 1 seller or lessor, 2 buyer or lessee, 3 tenant (FindCaller only)
  std::string OID;
  std::string USERID;  // not trimmed
  std::string MULGUN;
  std::string GUBUN2;
  std::string roleText;  // "매도.임대인", "매수.임차인" or "세입자" (FindCaller only)
  std::string NAME;
  std::string OFFICE;
  std::string HPHONE, TEL1, TEL2;
  std::string FAX;
  std::string RNAME;          // FindCaller only
  std::string RHPHONE, RTEL;  // FindCaller only
  std::string INAME;
  std::string IOFFICE;
  std::string IHPHONE, ITEL1, ITEL2, IFAX;
};

// A channel name as a call's rows keep it and as the updates of the call look for it: at most
// kChannelBytes CP949 bytes, the width of the CALLERCHANNEL and CALLEECHANNEL columns and of
// the call packet's channel fields. A longer name is cut the same way on both sides, so the
// row of a call with a long channel is still found.
inline constexpr std::size_t kChannelBytes = 40;
[[nodiscard]] std::string ChannelKey(std::string_view channel);

// One CTI row to insert. Widths are those of the stored record (bytes of CP949 including the
// terminator); longer values are cut to width - 1 bytes when bound.
struct CallRecord {
  std::string CALLER, CALLEE, TRUNKNUM, CALLERSID, CALLEESID;
  std::string USERID, SUBAL, NAME, NAMEMODE, OFFICE;
  std::string GUBUN, MULGUN, GUBUN2, DOC, TELNO, ADDROID, OID, CIDOID;
  std::string CSTIME, CETIME, RSTIME, RETIME;
  // The call's channel pair, by which later events of the call find its rows (ChannelKey).
  std::string CALLERCHANNEL, CALLEECHANNEL;
  int CTIMES = 0, RTIMES = 0, RFSIZE = 0;
};

// Looks `phone` (display form, e.g. 02)1234-5678) up in the nine phone columns of `table` and
// fills `info` from one row; NAME is "미확인" when nothing matches. A number of 7 digits or
// more is matched inside longer values too (its own "%" and "_" match only themselves); a
// shorter one (an extension) only as a whole value. Of several rows, one whose value equals
// the number wins, by the column order HPHONE, TEL1, TEL2, FAX, IHPHONE, ITEL1, IFAX, RHPHONE,
// RTEL.
// Returns true when a customer was found. Database errors propagate as DatabaseError.
bool FindCaller(Database& db, std::string_view table, CallerInfo& info, std::string_view phone);

// One-field search: matchType -1 prefix match, 1 suffix match, 0 equality ("%" and "_" in
// the value match only themselves). An empty value
// returns false without querying. Returns true when a row was found.
bool SearchTable(Database& db, std::string_view table, int matchType, CallerInfo& info,
                 std::string_view value, std::string_view field);

// Inserts the record into CTI with every value bound; sets CSTIME and CETIME to `now` and
// CTIMES to 0 first. OFFICEID is left NULL. Database errors propagate as DatabaseError.
void InsertCallRecord(Database& db, CallRecord& record, const QDateTime& now);

// Whether CTI holds a row with the record's OID that is this record: the same number, start
// time, kind, caller and callee (as InsertCallRecord wrote them). Errors propagate.
bool HoldsCallRecord(Database& db, const CallRecord& record);
