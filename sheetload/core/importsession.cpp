/*
 * Keeps one import's state between the window or command line and the database: the grid read from
 * the workbook, the column mapping and the field catalogue. All of it sits over a DatabaseLink
 * that each operation connects and, on most paths, disconnects again. Convert reserves row keys,
 * opens an undo recorder and runs ConvertRowsJob, reporting through an ImportFront. FindUndo and
 * Undo locate and reverse the last import's record. Constructing a session first prunes undo
 * records that have outlived their retention.
 */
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

// Joins the arguments with spaces, cuts the result to 511 characters and searches for the words as
// case-sensitive substrings. So "xRECALL" also sets recall, and a word that starts past the cut is
// not seen.
StartWords ParseStartWords(const QStringList& arguments) {
  QString joined = arguments.join(' ');
  joined.truncate(511);
  StartWords words;
  words.recall = joined.contains("RECALL", Qt::CaseSensitive);
  words.debuging = joined.contains("DEBUGING", Qt::CaseSensitive);
  return words;
}

// Starts the main program detached, with RECALL, running in the program folder. Returns false when
// the file is missing or not executable, or when it cannot be started.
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
  // Undo records past their time go at every start: they hold copies of customer rows.
  PruneUndoRecords(programFolder_, clock_);
}

ImportSession::~ImportSession() = default;

// On failure the link fills `where`, which is shown as is; the advice is added only when the
// caller wants the dialog and the failure is of a kind where advice helps.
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
  // Reset first, and again on a read error, so a failed load leaves an empty catalogue, never a
  // partial one.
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
  // The catalogue stays in memory, so the link is closed as soon as it is read.
  Disconnect();
  return true;
}

ConversionReport ImportSession::Convert(const ConversionOptions& options, ImportFront& front,
                                        ConcernLists* concern) {
  ConversionReport report;
  // Set before connecting so that even an early failure reports whether it was a dry run.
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
    // Keys are reserved for every row from the start row to the end: 100 rows from row 40 need 100
    // - 40 + 1 = 61. Without a chosen start all rows count, and a row below 1 counts as 1.
    const int start = options.startPosition == 1 ? std::max(options.currentRow, 1) : 1;
    std::string error;
    const auto first =
        ReserveRowKeys(link_->Db(), grid_.RowCount() - start + 1, kKeyModulus, &error);
    // Failing to reserve keys is reported with the same outcome as an unopened database, before
    // anything is written.
    if (!first) {
      front.ShowMessage(FormatText(msg::kRowKeysUnavailable, error.c_str()));
      report.outcome = ConversionReport::Outcome::AddrNotOpened;
      report.error = error;
      Disconnect();
      return report;
    }
    keys = RowKeyCounter(kKeyModulus, *first);
  }
  // A dry run records nothing: the job passes the recorder no call then.
  ImportRecorder recorder(programFolder_, clock_);
  // When OpenRecorder refuses, it has already put the outcome and reason into the report.
  if (!options.dryRun && !OpenRecorder(recorder, front, report)) {
    Disconnect();
    return report;
  }
  ConvertRowsJob job(link_->Db(), grid_, mapping_, keys, clock_, front);
  job.SetCommitPolicy(policy_);
  job.SetRecorder(&recorder);
  report = job.Run(options);
  // Finish runs first, so an empty record is removed and the lock released before any message is
  // shown.
  recorder.Finish();
  // The undo message is added only to a failed run whose recorder itself reported an error.
  if (report.outcome == ConversionReport::Outcome::Failed && !recorder.Error().empty())
    front.ShowMessage(msg::kUndoRecordFailed);
  if (report.outcome == ConversionReport::Outcome::Failed) {
    front.ShowMessage(msg::kConversionError);
    front.ShowMessage(KoreanReportText(report));
    return report;
  }
  // Built only for a real run whose outcome is neither DeleteFailed nor AddrNotOpened; Failed has
  // already returned above. A failure while building turns the whole report into Failed.
  if (options.buildConcern && !options.dryRun &&
      report.outcome != ConversionReport::Outcome::DeleteFailed &&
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
  // Completed and Stopped show the report's counts; other outcomes reaching here show the plain
  // done message.
  const bool ran = report.outcome == ConversionReport::Outcome::Completed ||
                   report.outcome == ConversionReport::Outcome::Stopped;
  front.ShowMessage(ran ? KoreanReportText(report) : msg::kConversionDone);
  Disconnect();
  return report;
}

bool ImportSession::OpenRecorder(ImportRecorder& recorder, ImportFront& front,
                                 ConversionReport& report) {
  bool undoRunning = false;
  // `undoRunning` separates a refusal because an undo holds the lock from a record that cannot be
  // written.
  if (recorder.Open(link_->Db(), &undoRunning)) return true;
  // Going on without undo is offered only when no undo is running, and the front decides;
  // TerminalFront always agrees.
  if (!undoRunning && front.GoOnWithoutUndo(recorder.Error())) {
    recorder.GoOnWithout();
    return true;
  }
  if (undoRunning) front.ShowMessage(msg::kImportWhileUndoing);
  // Reported as AddrNotOpened, like the other refusals that come before any row is written.
  report.outcome = ConversionReport::Outcome::AddrNotOpened;
  report.error =
      undoRunning ? "an undo is running" : "the undo record cannot be kept: " + recorder.Error();
  return false;
}

std::optional<UndoPlan> ImportSession::FindUndo(ImportFront& front) {
  if (!Connect(front, true)) {
    front.ShowMessage(msg::kConvertNoDatabase);
    return std::nullopt;
  }
  try {
    UndoPlan plan = FindLastImport(link_->Db(), programFolder_);
    // On success the link is left open for Undo, which connects only when the database is not
    // already open.
    if (plan.found) return plan;
    Disconnect();
    front.ShowMessage(msg::kUndoNothing);
  } catch (const ImportRunning&) {
    Disconnect();
    front.ShowMessage(msg::kUndoWhileImporting);
  } catch (const std::exception& e) {
    Disconnect();
    front.ShowMessage(std::string(msg::kUndoFailed) + "\n" + e.what());
  }
  return std::nullopt;
}

UndoOutcome ImportSession::Undo(const UndoProgress& progress, const UndoPlan* plan) {
  UndoOutcome outcome;
  std::string where;
  if (!link_->Db().IsOpen() && !link_->ConnectLocalOrServer(&where)) {
    outcome.notConnected = true;
    outcome.error = where;
    return outcome;
  }
  try {
    // A null plan passes an empty entry.
    outcome.result = UndoLastImport(link_->Db(), programFolder_, clock_, progress,
                                    plan ? plan->entry : std::string());
    outcome.kind = outcome.result.nothing ? UndoOutcome::Kind::Nothing : UndoOutcome::Kind::Undone;
  } catch (const ImportRunning& e) {
    // A running import counts as a refusal too, with importRunning set to tell it apart.
    outcome.refused = outcome.importRunning = true;
    outcome.error = e.what();
  } catch (const UndoRefused& e) {
    outcome.refused = true;
    outcome.error = e.what();
  } catch (const std::exception& e) {
    // DatabaseError or UndoFileError: the transaction was rolled back, nothing changed.
    outcome.error = e.what();
  }
  // Every path that got a connection ends disconnected, the failed ones included.
  Disconnect();
  return outcome;
}
