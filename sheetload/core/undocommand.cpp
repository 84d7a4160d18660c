#include "sheetload/core/undocommand.h"

#include "common/db/database.h"
#include "common/db/databaselink.h"
#include "common/logsink.h"
#include "sheetload/core/databaseoptions.h"
#include "sheetload/core/importmessages.h"
#include "sheetload/core/importundo.h"
#include "sheetload/core/undofiles.h"

int RunUndoCommand(const std::string& programFolder, const RemovableDriveCheck& removable,
                   std::ostream& out, std::ostream& err) {
  DatabaseLink link(programFolder, kSheetloadLinkOptions, LogSink(), removable);
  std::string where;
  if (!link.ConnectLocalOrServer(&where)) {
    err << where << "\n" << msg::kConvertNoDatabase << "\n";
    return 1;
  }
  try {
    const UndoResult result = UndoLastImport(link.Db(), programFolder, [&](int done, int total) {
      err << done << " / " << total << "\n";
    });
    if (result.nothing) {
      out << "nothing to undo: no import into this database is recorded in "
          << UndoFolder(programFolder) << "\n";
      return 1;
    }
    out << UndoReportText(result);
    if (!result.warning.empty()) err << result.warning << "\n";
    return 0;
  } catch (const std::exception& e) {
    // DatabaseError or UndoFileError: the transaction was rolled back, nothing changed.
    err << "undo failed, nothing was changed: " << e.what() << "\n";
    return 1;
  }
}
