#include "sheetload/core/undocommand.h"

#include "common/clock.h"
#include "sheetload/core/importmessages.h"
#include "sheetload/core/importsession.h"

// Runs an undo from the command line through an ImportSession on the system clock, writing
// progress to err as "done / total" lines and the report to out, and turns the outcome into the
// exit code.
int RunUndoCommand(const std::string& programFolder, const RemovableDriveCheck& removable,
                   std::ostream& out, std::ostream& err) {
  const SystemClock clock;
  ImportSession session(programFolder, clock, removable);
  const UndoOutcome outcome =
      session.Undo([&](int done, int total) { err << done << " / " << total << "\n"; });
  switch (outcome.kind) {
    case UndoOutcome::Kind::Nothing:
      out << "nothing to undo: no import into this database is recorded in "
          << UndoFolder(programFolder) << "\n";
      return 1;
    case UndoOutcome::Kind::Undone:
      out << UndoReportText(outcome.result);
      if (!outcome.result.warning.empty()) err << outcome.result.warning << "\n";
      return 0;
    case UndoOutcome::Kind::Failed:
      break;
  }
  // Without a database connection the error is followed by the no-database message instead of the
  // undo-failed line.
  if (outcome.notConnected) {
    err << outcome.error << "\n" << msg::kConvertNoDatabase << "\n";
    return 1;
  }
  err << "undo failed, nothing was changed: " << outcome.error << "\n";
  return 1;
}
