#pragma once
// Finding the record undo works on (sheetload/core/importundo.h has the public side).

#include <string>
#include <vector>

#include "common/db/database.h"
#include "sheetload/core/importundo.h"
#include "sheetload/core/undorecord.h"

struct FoundImport {
  UndoPlan plan;
  undorecord::Header header;
  std::vector<undorecord::InsertedRow> inserted;
};

// The newest record of this database's imports that is not undone. Refuses (UndoRefused) a
// newer record that is incomplete, whichever database it belongs to: it cannot be told.
[[nodiscard]] FoundImport FindLastRecord(Database& db, const std::string& programFolder);

// The importers' lock for an undo; an unheld lock when there is no record folder at all.
// Throws UndoRefused while an import runs.
[[nodiscard]] ImportersLock TakeUndoLock(const std::string& programFolder);
