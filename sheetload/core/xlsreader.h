#pragma once
// Legacy .xls workbooks (BIFF5 and BIFF8) through libfreexl, which gives cell values and turns
// date cells into text itself ("yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss", "hh:mm:ss", the same forms
// the other readers give). It does not say which sheet is active; that is read from the
// workbook stream's WINDOW1 record.

#include <string>
#include <string_view>

#include "sheetload/core/cellstore.h"

// `bytes` is the whole file (a compound file). False with a Korean message in `error`.
[[nodiscard]] bool ReadXls(const std::string& path, std::string_view bytes, CellStore& store,
                           std::string* error);
