#include "sheetload/core/importsession.h"

#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cstdio>

#include "common/db/database.h"
#include "common/db/databaselink.h"
#include "common/programfolder.h"
#include "common/text.h"
#include "sheetload/core/databaseoptions.h"
#include "sheetload/core/importmessages.h"
#include "sheetload/core/importundo.h"
#include "sheetload/core/rowkeys.h"

StartWords ParseStartWords(const QStringList& arguments) {
  QString joined = arguments.join(' ');
  joined.truncate(511);
  StartWords words;
  words.recall = joined.contains("RECALL", Qt::CaseSensitive);
  words.debuging = joined.contains("DEBUGING", Qt::CaseSensitive);
  return words;
}

bool StartMainProgram(const std::string& programFolder) {
  const QString program = QString::fromStdString(JoinPath(programFolder, "Sivaro"));
  const QFileInfo info(program);
  if (!info.isFile() || !info.isExecutable()) return false;
  return QProcess::startDetached(program, {"RECALL"}, QString::fromStdString(programFolder));
}

ImportSession::ImportSession(std::string programFolder, const Clock& clock,
                             const RemovableDriveCheck& removable)
    : programFolder_(std::move(programFolder)),
      clock_(clock),
      link_(std::make_unique<DatabaseLink>(programFolder_, kSheetloadLinkOptions, LogSink(),
                                           removable)) {
  mapping_.ClearSizes();
}

ImportSession::~ImportSession() = default;

bool ImportSession::Connect(ImportFront& front, bool withDialog) {
  std::string where;
  if (link_->ConnectLocalOrServer(&where)) return true;
  // The general advice (firewall, the Firebird service) where it may help: an unknown cause,
  // or a server that does not answer (a firewall dropping the packets looks just so).
  front.ShowConnectFailure(where, withDialog && link_->LastFailure().AdviceHelps());
  return false;
}

void ImportSession::Disconnect() { link_->DisconnectDatabase(); }

bool ImportSession::LoadFields(ImportFront& front) {
  fields_ = FieldList();
  if (!Connect(front, true)) {
    front.ShowMessage(msg::kFieldListNoDatabase);
    return false;
  }
  try {
    LoadFieldList(link_->Db(), fields_);
  } catch (const DatabaseError&) {
    fields_ = FieldList();
    Disconnect();
    front.ShowMessage(msg::kFieldListNoDatabase);
    return false;
  }
  Disconnect();
  return true;
}

ConversionReport ImportSession::Convert(const ConversionOptions& options, ImportFront& front,
                                        ConcernLists* concern) {
  ConversionReport report;
  report.dryRun = options.dryRun;
  if (!Connect(front, true)) {
    front.ShowMessage(msg::kConvertNoDatabase);
    report.outcome = ConversionReport::Outcome::AddrNotOpened;
    report.error = "the database could not be opened";
    return report;
  }
  // A dry run takes no keys: it writes none. A real run takes a range no other run shares.
  RowKeyCounter keys(kKeyModulus);
  if (!options.dryRun) {
    const int start = options.startPosition == 1 ? std::max(options.currentRow, 1) : 1;
    std::string error;
    const auto first = ReserveRowKeys(link_->Db(), grid_.RowCount() - start + 1, kKeyModulus, &error);
    if (!first) {
      front.ShowMessage(FormatText(msg::kRowKeysUnavailable, error.c_str()));
      report.outcome = ConversionReport::Outcome::AddrNotOpened;
      report.error = error;
      Disconnect();
      return report;
    }
    keys = RowKeyCounter(kKeyModulus, *first);
  }
  ConvertRowsJob job(link_->Db(), grid_, mapping_, keys, clock_, front);
  job.SetCommitPolicy(policy_);
  // A dry run records nothing: the job passes the recorder no call then.
  ImportRecorder recorder(programFolder_);
  job.SetRecorder(&recorder);
  report = job.Run(options);
  recorder.Finish();
  if (!recorder.Error().empty())
    front.ShowMessage(std::string(msg::kUndoRecordFailed) + "\n" + recorder.Error());
  if (report.outcome == ConversionReport::Outcome::Failed) {
    front.ShowMessage(msg::kConversionError);
    front.ShowMessage(KoreanReportText(report));
    return report;
  }
  if (options.buildConcern && !options.dryRun && report.outcome != ConversionReport::Outcome::DeleteFailed &&
      report.outcome != ConversionReport::Outcome::AddrNotOpened) {
    try {
      const ConcernLists lists = BuildConcernLists(link_->Db());
      if (concern) *concern = lists;
    } catch (const DatabaseError& e) {
      front.ShowMessage(msg::kConversionError);
      report.outcome = ConversionReport::Outcome::Failed;
      report.error = e.what();
      return report;
    }
  }
  const bool ran = report.outcome == ConversionReport::Outcome::Completed ||
                   report.outcome == ConversionReport::Outcome::Stopped;
  front.ShowMessage(ran ? KoreanReportText(report) : msg::kConversionDone);
  Disconnect();
  return report;
}
