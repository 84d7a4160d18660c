#pragma once
// CSV files through liborcus's CSV parser (commas, double quotes, line breaks inside quotes),
// driven directly: its importer prints parse errors on standard output, where `--print`
// writes the grid.
// The file's code page is settled before (sheetload/core/csvdecoding.h). Every cell keeps its
// text as written: orcus's own sheet model would take "01012345678" for a number and drop its zero.

#include <string>

#include "sheetload/core/cellstore.h"

// `bytes` is the whole file. False with a Korean message in `error`.
[[nodiscard]] bool ReadCsv(std::string bytes, CellStore& store, std::string* error);
