#include "sheetload/core/xlsreader.h"

#include <freexl.h>

#include "sheetload/core/compoundfile.h"
#include "sheetload/core/readerror.h"

namespace {

struct FreexlHandle {
  const void* handle = nullptr;
  ~FreexlHandle() {
    if (handle) freexl_close(handle);
  }
};

// The index freexl gives the active sheet: WINDOW1 counts every sheet, charts included;
// freexl may list only worksheets.
int FreexlSheetIndex(const XlsGlobals& globals, unsigned freexlSheets) {
  const int tab = globals.activeTab;
  if (tab < 0 || static_cast<std::size_t>(tab) >= globals.sheetTypes.size()) return 0;
  if (freexlSheets == globals.sheetTypes.size()) return tab;
  if (globals.sheetTypes[static_cast<std::size_t>(tab)] != 0) return 0;
  int worksheets = 0;
  for (int i = 0; i < tab; ++i) {
    if (globals.sheetTypes[static_cast<std::size_t>(i)] == 0) ++worksheets;
  }
  return worksheets < static_cast<int>(freexlSheets) ? worksheets : 0;
}

const char* ErrorText(unsigned code) {
  switch (code) {
    case 0x00:
      return "#NULL!";
    case 0x07:
      return "#DIV/0!";
    case 0x0F:
      return "#VALUE!";
    case 0x17:
      return "#REF!";
    case 0x1D:
      return "#NAME?";
    case 0x24:
      return "#NUM!";
    default:
      return "#N/A";
  }
}

// Reads the workbook stream and its globals; the error text when the file is no readable
// workbook, nullptr otherwise.
const char* ReadWorkbookGlobals(std::string_view bytes, std::string* stream, XlsGlobals* globals) {
  CompoundFile file;
  if (!file.Open(bytes)) return readerror::kDamaged;
  if (!file.ReadStream("Workbook", stream) && !file.ReadStream("Book", stream))
    return readerror::kNotWorkbook;
  if (!ReadXlsGlobals(*stream, globals)) return readerror::kDamaged;
  if (globals->encrypted) return readerror::kEncrypted;
  return nullptr;
}

// Opens `path` in freexl with the workbook's active sheet selected and gives that sheet's
// dimensions; the error text when it cannot, nullptr otherwise.
const char* OpenActiveSheet(const std::string& path, const XlsGlobals& globals, FreexlHandle& xls,
                            unsigned* rows, unsigned short* columns) {
  if (freexl_open(path.c_str(), &xls.handle) != FREEXL_OK) return readerror::kDamaged;
  unsigned sheets = 0;
  if (freexl_get_info(xls.handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0) {
    return readerror::kNoSheet;
  }
  const int index = FreexlSheetIndex(globals, sheets);
  if (freexl_select_active_worksheet(xls.handle, static_cast<unsigned short>(index)) != FREEXL_OK) {
    return readerror::kDamaged;
  }
  if (freexl_worksheet_dimensions(xls.handle, rows, columns) != FREEXL_OK)
    return readerror::kDamaged;
  return nullptr;
}

}  // namespace

bool ReadXls(const std::string& path, std::string_view bytes, CellStore& store,
             std::string* error) {
  const auto fail = [&](const char* message) {
    if (error) *error = message;
    return false;
  };
  std::string stream;
  XlsGlobals globals;
  if (const char* problem = ReadWorkbookGlobals(bytes, &stream, &globals)) return fail(problem);
  store.SetStyleDateKinds(std::move(globals.formatDates));
  store.SetDate1904(globals.date1904);

  FreexlHandle xls;
  unsigned rows = 0;
  unsigned short columns = 0;
  if (const char* problem = OpenActiveSheet(path, globals, xls, &rows, &columns))
    return fail(problem);

  // freexl's dimensions are counts from the first row and column (the DIMENSIONS record), not
  // positions; every cell inside is asked for, and the last one holding a value sets the size.
  for (unsigned r = 0; r < rows && !store.Refused(); ++r) {
    for (unsigned c = 0; c < columns; ++c) {
      FreeXL_CellValue cell;
      if (freexl_get_cell_value(xls.handle, r, static_cast<unsigned short>(c), &cell) != FREEXL_OK)
        continue;
      const int row = static_cast<int>(r);
      const int column = static_cast<int>(c);
      switch (cell.type) {
        // freexl has made the dates among these texts already; the rest are plain numbers.
        case FREEXL_CELL_INT:
          store.AddNumber(row, column, cell.value.int_value, CellStore::kNoStyle);
          break;
        case FREEXL_CELL_DOUBLE:
          store.AddNumber(row, column, cell.value.double_value, CellStore::kNoStyle);
          break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          if (cell.value.text_value) store.AddText(row, column, cell.value.text_value);
          break;
        default:
          break;
      }
    }
  }
  const std::size_t tab = static_cast<std::size_t>(globals.activeTab);
  if (tab < globals.sheetOffsets.size() && globals.sheetTypes[tab] == 0) {
    for (const XlsExtraCell& cell : ReadXlsExtraCells(stream, globals.sheetOffsets[tab])) {
      if (cell.row >= rows || cell.column >= columns) continue;
      const int row = static_cast<int>(cell.row);
      const int column = static_cast<int>(cell.column);
      switch (cell.kind) {
        case XlsExtraCell::Bool:
          store.AddBool(row, column, cell.code != 0);
          break;
        case XlsExtraCell::Error:
          store.AddText(row, column, ErrorText(cell.code));
          break;
        case XlsExtraCell::Number:  // a formula's result: a date when its cell's format says so
          store.AddNumber(row, column, cell.number, cell.format);
          break;
        case XlsExtraCell::Text:
          store.AddText(row, column, cell.text);
          break;
      }
    }
  }
  if (!store.Finish()) return fail(store.Refusal());
  return true;
}
