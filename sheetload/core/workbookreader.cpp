#include "sheetload/core/workbookreader.h"

std::unique_ptr<WorkbookReader> OpenWorkbook(const std::string&, std::string* error) {
  if (error) *error = "workbook reading is not built yet";
  return nullptr;
}

bool ReadWorkbook(const std::string& path, SheetGrid& grid,
                  const std::function<bool(int, int)>&, std::string* error) {
  grid.Reset(0, 0);
  return OpenWorkbook(path, error) != nullptr;
}
