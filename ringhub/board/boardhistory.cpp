/*
 * Reads today's rows of the CTI table through a DatabaseLink made on first use and turns them into
 * BoardCall values. It hands them on as one compact JSON message holding all calls and the missed
 * ones. A read that throws is logged once until a read succeeds again, and the database is
 * disconnected so the next Refresh connects anew.
 */
#include "ringhub/board/boardhistory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <set>

#include "common/db/database.h"
#include "common/db/databaselink.h"
#include "common/text.h"
#include "ringhub/core/databaseoptions.h"
#include "ringhub/core/texts.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QJsonObject CallJson(const BoardCall& call) {
  return {{"time", Q(call.time)},   {"number", Q(call.number)}, {"name", Q(call.name)},
          {"role", Q(call.role)},   {"office", Q(call.office)}, {"kind", Q(call.kind)},
          {"state", Q(call.state)}, {"seconds", call.seconds}};
}

}  // namespace

// The list must be newest first. Example: A incoming 0 s, A incoming 0 s, B outgoing, B incoming 0
// s gives only the first A; the older A is skipped as settled, and the outgoing B settles the
// older B. Blank numbers are neither missed nor settled.
std::vector<BoardCall> MissedCalls(const std::vector<BoardCall>& calls) {
  // Newest first: a number is settled once a call with it was talked on or dialled back; older
  // unanswered calls from it are then no longer waiting for anyone.
  std::set<std::string> settled;
  std::vector<BoardCall> missed;
  for (const BoardCall& call : calls) {
    const std::string number(TrimBlanks(call.number));
    if (number.empty() || settled.count(number)) continue;
    if (call.kind != text::kKindIncoming || call.seconds > 0) {
      settled.insert(number);
      continue;
    }
    missed.push_back(call);
    settled.insert(number);  // one line per number: its latest missed call
  }
  return missed;
}

std::string HistoryMessage(const std::vector<BoardCall>& calls) {
  QJsonArray all, missed;
  for (const BoardCall& call : calls) all.append(CallJson(call));
  for (const BoardCall& call : MissedCalls(calls)) missed.append(CallJson(call));
  const QJsonObject message{{"t", "history"}, {"calls", all}, {"missed", missed}};
  return QJsonDocument(message).toJson(QJsonDocument::Compact).toStdString();
}

HistoryReader::HistoryReader(std::string programFolder, const RemovableDriveCheck& removable,
                             LogSink log, std::function<void(std::string)> ready)
    : programFolder_(std::move(programFolder)),
      removable_(removable),
      log_(std::move(log)),
      ready_(std::move(ready)) {}

HistoryReader::~HistoryReader() = default;

void HistoryReader::Refresh(const std::string& today) {
  // Made on the first Refresh and kept, so later reads reuse an open connection.
  if (!link_)
    link_ = std::make_unique<DatabaseLink>(programFolder_, kRinghubLinkOptions, log_, removable_);
  try {
    // The board reads what the recorder writes: without recording (or with a local database
    // file) there is no list to show.
    if (!link_->IsOpen() && link_->ConnectDatabase(1) != ConnectResult::Connected) return;
    Database& db = link_->Db();
    DbTransaction transaction = db.StartTransaction();
    // Newest first and cut to kMaxRows, keeping the newest rows, in the order MissedCalls relies
    // on.
    const auto rows =
        db.Query("SELECT FIRST " + std::to_string(kMaxRows) +
                     " CSTIME, TELNO, NAME, NAMEMODE, OFFICE, SUBAL, GUBUN, CTIMES FROM CTI"
                     " WHERE CSTIME >= ? ORDER BY CSTIME DESC",
                 {today}, &transaction);
    std::vector<BoardCall> calls;
    for (const DbRow& row : rows) {
      BoardCall call;
      call.time = row.Text("CSTIME");
      call.number = std::string(TrimBlanks(row.Text("TELNO")));
      call.name = row.Text("NAME");
      call.role = row.Text("NAMEMODE");
      call.office = row.Text("OFFICE");
      call.kind = row.Text("SUBAL");
      call.state = row.Text("GUBUN");
      // atoi gives 0 for an empty or non-numeric CTIMES, so such a call counts as not talked on.
      call.seconds = std::atoi(row.Text("CTIMES").c_str());
      calls.push_back(std::move(call));
    }
    failing_ = false;
    ready_(HistoryMessage(calls));
  } catch (const std::exception& e) {
    // failing_ keeps a lasting outage to one log line instead of one per Refresh.
    if (!failing_ && log_) log_(text::kLogBoardHistory, "E", e.what());
    failing_ = true;
    link_->DisconnectDatabase();
  }
}
