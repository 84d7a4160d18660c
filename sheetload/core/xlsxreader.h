#pragma once
// xlsx workbooks, read here over libzip with a small streaming XML pass rather than through
// liborcus: orcus 0.17 finds no sheet in files whose relationships name their parts by absolute
// paths ("/xl/worksheets/sheet1.xml", as openpyxl and others write them) and loses the strings
// of gnumeric's files; and orcus holds each part whole, where this reads the sheet in pieces.

#include <string>

#include "sheetload/core/cellstore.h"
#include "sheetload/core/zipcheck.h"

// Reads the sheet the workbook marks active (workbookView/@activeTab) into `store`. False with
// a Korean message in `error`.
[[nodiscard]] bool ReadXlsx(ZipArchive& zip, CellStore& store, std::string* error);
