#include "sheetload/core/printcommand.h"

#include "sheetload/core/workbookreader.h"

int PrintWorkbookCommand(const std::string& path, std::ostream& out, std::ostream& err) {
  SheetGrid grid;
  std::string error;
  if (!ReadWorkbook(path, grid, nullptr, &error)) {
    err << error << "\n";
    return 1;
  }
  (void)out;
  return 0;
}
