/*
 * Builds and updates the cti rows of a source that follows calls by channel, and looks up the
 * called customer in ADDR. FillOutgoingRecord prepares a dialled call's record and returns the
 * number that FindOutgoingCallee searches for. UpdateCallGubun and CloseCallRecord find that
 * call's rows by its two channels. They use the shared pair condition with four placeholders,
 * filled in matching order by PairParams, so a row matches whichever column holds which channel.
 * Each read runs in its own transaction, committed right after the query, and each write commits
 * as it runs.
 */
#include "ringhub/core/callchannels.h"

#include "common/clock.h"
#include "common/codepage.h"
#include "common/db/database.h"
#include "common/phone.h"
#include "common/text.h"
#include "ringhub/core/texts.h"

namespace {

// A bound value takes the width of the column it is compared with; a longer channel would
// fail the statement instead of matching nothing.
constexpr const char* kPairCondition =
    "WHERE ( callerchannel = CAST(? AS VARCHAR(1024)) AND calleechannel = CAST(? AS VARCHAR(1024)) "
    ") "
    "OR ( callerchannel = CAST(? AS VARCHAR(1024)) AND calleechannel = CAST(? AS VARCHAR(1024)) )";

// The pair as the rows keep it, in either order.
DbParams PairParams(std::string_view a, std::string_view b) {
  // Both channels are put through ChannelKey and then fill the placeholders as (a, b) for the
  // first half of the condition and (b, a) for the second: channels X and Y give X, Y, Y, X.
  const std::string first = ChannelKey(a);
  const std::string second = ChannelKey(b);
  return {first, second, second, first};
}

// A dialled number with fewer digits than this is treated as an extension: "123" is one, "5551234"
// is not.
constexpr int kMinSubscriberDigits = 7;

}  // namespace

std::string FillOutgoingRecord(CallRecord& record, const OutgoingCall& call) {
  // Every dialled call starts as missed; UpdateCallGubun later rewrites GUBUN through the channel
  // pair.
  record.GUBUN = text::kStateMissed;
  record.TRUNKNUM = ExtractPhoneNumber(call.lineNumber);
  record.CALLERSID = call.uniqueId;
  record.CALLEESID = call.uniqueId;
  record.CALLERCHANNEL = call.channel;
  record.CALLEECHANNEL = call.reChannel;
  // The 22-byte limit applies to the CP949 form, where a Korean character takes two bytes instead
  // of UTF-8's three, and the cut does not split a character.
  const std::string digits =
      DigitsOnly(cp949::ToUtf8(cp949::Truncate(cp949::FromUtf8(call.dialled), 22)), 0);
  record.TELNO = std::string(TrimBlanks(FormatPhoneNumber(digits, 3)));
  record.CALLER = record.TELNO;
  // An extension returns an empty number, for which FindOutgoingCallee returns false at once
  // without a query.
  if (digits.size() < kMinSubscriberDigits) {
    record.NAME = text::kNameExtension;
    return {};
  }
  // The lookup number is taken from the formatted TELNO, not from the raw digits.
  return std::string(TrimBlanks(ExtractPhoneNumber(record.TELNO)));
}

bool FindOutgoingCallee(Database& db, CallerInfo& info, std::string_view phone) {
  // The result is reset before any early return, so every false result still carries USERID
  // "ringhub" and NAME kNameUnknown.
  info = CallerInfo{};
  info.USERID = "ringhub";
  info.NAME = text::kNameUnknown;
  if (phone.empty()) return false;
  DbTransaction transaction = db.StartTransaction();
  // The same phone is bound once for each of the three columns. Only the first row returned is
  // used, so a number shared by several customers resolves to whichever row comes first.
  const auto row = db.QueryFirst(
      "SELECT OID, USERID, MULGUN, GUBUN2, NAME, OFFICE FROM ADDR WHERE "
      "( HPHONE = CAST(? AS VARCHAR(1024)) OR TEL1 = CAST(? AS VARCHAR(1024)) OR TEL2 = CAST(? AS "
      "VARCHAR(1024)) )",
      DbParams(3, std::string(phone)), &transaction);
  transaction.Commit();
  if (!row) return false;
  auto trim = [](const std::string& s) { return std::string(TrimBlanks(s)); };
  info.OID = trim(row->Text("OID"));
  info.USERID = row->Text("USERID");
  info.MULGUN = trim(row->Text("MULGUN"));
  info.GUBUN2 = trim(row->Text("GUBUN2"));
  info.NAME = trim(row->Text("NAME"));
  info.OFFICE = trim(row->Text("OFFICE"));
  return true;
}

void UpdateCallGubun(Database& db, std::string_view a, std::string_view b, std::string_view gubun) {
  // The new GUBUN is cut to 21 bytes of its CP949 form. It fills the first placeholder, and the
  // four pair values follow.
  DbParams params{cp949::TruncateUtf8(gubun, 21)};
  for (DbValue& v : PairParams(a, b)) params.push_back(std::move(v));
  db.ExecuteAndCommit(std::string("UPDATE cti SET GUBUN = ? ") + kPairCondition, params);
}

bool CloseCallRecord(Database& db, std::string_view a, std::string_view b, const QDateTime& now) {
  DbTransaction transaction = db.StartTransaction();
  const auto row = db.QueryFirst(std::string("SELECT cstime, cetime FROM cti ") + kPairCondition,
                                 PairParams(a, b), &transaction);
  transaction.Commit();
  if (!row) return false;
  const std::string start = row->Text("CSTIME");
  // Without a start time there is no duration, so nothing is written and false is returned.
  if (start.empty()) return false;
  const QDateTime started =
      QDateTime::fromString(QString::fromStdString(start), "yyyy-MM-dd HH:mm:ss");
  if (!started.isValid()) return false;
  // Both times are to the second, so the duration is a whole number of seconds, counted
  // exactly (a difference of days in floating point can fall a hair short and lose a second).
  const QDateTime end =
      QDateTime::fromString(QString::fromStdString(DbTime(now)), "yyyy-MM-dd HH:mm:ss");
  const auto duration = started.secsTo(end);
  // The end time is bound in the same DbTime form the duration was measured from, and every row of
  // the pair gets the same end and duration.
  DbParams params{DbTime(now), std::to_string(duration)};
  for (DbValue& v : PairParams(a, b)) params.push_back(std::move(v));
  db.ExecuteAndCommit(std::string("UPDATE cti SET cetime = ?, ctimes = ? ") + kPairCondition,
                      params);
  return true;
}
