#pragma once
// OpenDocument spreadsheets, read here over libzip with the same streaming XML pass as xlsx
// rather than through liborcus: orcus 0.17 drops percentage and boolean cells and
// keeps only the last paragraph of a cell of several lines.

#include <string>

#include "sheetload/core/cellstore.h"
#include "sheetload/core/zipcheck.h"

// Reads the table settings.xml names as "ActiveTable" (the first table when none is named or
// the name is not found) into `store`. False with a Korean message in `error`.
[[nodiscard]] bool ReadOds(ZipArchive& zip, CellStore& store, std::string* error);
