#include "sheetload/core/workbookreader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <system_error>

#include "sheetload/core/cellstore.h"
#include "sheetload/core/celltext.h"
#include "sheetload/core/compoundfile.h"
#include "sheetload/core/csvreader.h"
#include "sheetload/core/odsreader.h"
#include "sheetload/core/readerror.h"
#include "sheetload/core/xlsreader.h"
#include "sheetload/core/xlsxreader.h"
#include "sheetload/core/zipcheck.h"

namespace {

// Files read whole into memory (an xls, a csv) stop here; so do grids past Excel's own sheet
// size, which only a damaged or hostile file declares (one cell far out would otherwise ask for
// millions of empty cells).
constexpr std::uintmax_t kMaxWholeFile = 512ull << 20;
constexpr long long kMaxGridCells = 10'000'000;  // 100,000 rows of 100 columns
constexpr int kMaxRows = 1048576;

constexpr unsigned char kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

std::string LowerExtension(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext;
}

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = readerror::kCannotOpen;
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) {
    *error = readerror::kCannotOpen;
    return false;
  }
  if (static_cast<std::uintmax_t>(size) > kMaxWholeFile) {
    *error = readerror::kTooLarge;
    return false;
  }
  in.seekg(0);
  bytes->resize(static_cast<std::size_t>(size));
  if (!in.read(bytes->data(), size)) {
    *error = readerror::kCannotOpen;
    return false;
  }
  return true;
}

bool OpenZipped(const std::string& path, CellStore& store, std::string* error) {
  ZipArchive zip;
  ZipWorkbook kind;
  if (!zip.Open(path, &kind, error)) return false;
  return kind == ZipWorkbook::Xlsx ? ReadXlsx(zip, store, error) : ReadOds(zip, store, error);
}

std::unique_ptr<WorkbookReader> OpenFile(const std::string& path, std::string* error) {
  // Only a plain file: a folder has nothing to read and a pipe or device could block for ever.
  std::error_code code;
  if (!std::filesystem::is_regular_file(path, code)) {
    *error = readerror::kCannotOpen;
    return nullptr;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = readerror::kCannotOpen;
    return nullptr;
  }
  char head[8] = {};
  in.read(head, sizeof head);
  const std::streamsize got = in.gcount();
  in.close();
  if (got == 0) {
    *error = readerror::kEmpty;
    return nullptr;
  }

  auto store = std::make_unique<CellStore>();
  bool ok = false;
  if (got >= 4 && std::memcmp(head, "PK", 2) == 0) {
    ok = OpenZipped(path, *store, error);
  } else if (got == 8 && std::memcmp(head, kCompoundSignature, 8) == 0) {
    std::string bytes;
    if (ReadWholeFile(path, &bytes, error)) {
      CompoundFile file;
      if (file.Open(bytes) && file.Has("EncryptedPackage")) {
        *error = readerror::kEncrypted;  // an xlsx saved with a password
      } else {
        ok = ReadXls(path, bytes, *store, error);
      }
    }
  } else {
    // Anything else is taken for text, unless it holds NUL bytes or its name promises a
    // workbook it is not (a web page saved as ".xls" is no sheet to guess columns from). A NUL
    // anywhere makes it no text file: looking at the first 64 KB only would refuse a file for
    // an early NUL and carry a later one into the customer table.
    std::string bytes;
    if (ReadWholeFile(path, &bytes, error)) {
      const std::string ext = LowerExtension(path);
      const bool binary = std::memchr(bytes.data(), '\0', bytes.size()) != nullptr;
      if (binary || ext == "xlsx" || ext == "xlsm" || ext == "xls" || ext == "ods") {
        *error = readerror::kNotWorkbook;
      } else {
        ok = ReadCsv(std::move(bytes), *store, error);
      }
    }
  }
  if (!ok) return nullptr;
  return store;
}

// Fills `grid` from `reader`; false with the message in `error`.
bool FillGrid(const WorkbookReader& reader, SheetGrid& grid,
              const std::function<bool(int, int)>& progress, std::string* error) {
  const int rows = reader.RowCount();
  const int columns = std::min(reader.ColumnCount(), SheetGrid::kMaxColumns);
  if (rows > kMaxRows || static_cast<long long>(rows) * columns > kMaxGridCells) {
    *error = readerror::kTooLarge;
    return false;
  }
  if (rows == 0 || columns == 0) {
    *error = readerror::kEmptySheet;
    return false;
  }
  grid.Reset(rows, columns);
  // The file readers refuse a sheet past the bound before this; another reader is held to it here.
  std::size_t held = 0;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      std::string text = reader.CellText(r, c);
      if (text.empty()) continue;
      held += text.size();
      if (held > SheetGrid::kMaxTextBytes) {
        *error = readerror::kTooMuchText;
        return false;
      }
      grid.SetCell(r, c, FinishCellText(std::move(text)));
    }
    if (progress && !progress(r, rows)) {
      *error = readerror::kCancelled;
      return false;
    }
  }
  return true;
}

// Memory that runs out is the file's fault as far as the user can tell: a refusal like any
// other, never an end of the program. So is a thread that cannot be started for want of it,
// and any other failure deep inside a reader.
void ReportFailure(const std::exception& e, std::string* error) {
  const bool memory =
      dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::system_error*>(&e);
  *error = memory ? readerror::kOutOfMemory : readerror::kDamaged;
}

}  // namespace

std::unique_ptr<WorkbookReader> OpenWorkbook(const std::string& path, std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  try {
    return OpenFile(path, error);
  } catch (const std::exception& e) {
    ReportFailure(e, error);
  }
  return nullptr;
}

bool ReadWorkbook(const std::string& path, SheetGrid& grid,
                  const std::function<bool(int, int)>& progress, std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  grid.Reset(0, 0);
  std::unique_ptr<WorkbookReader> reader = OpenWorkbook(path, error);
  if (!reader) return false;
  bool ok = false;
  try {
    ok = FillGrid(*reader, grid, progress, error);
  } catch (const std::exception& e) {
    ReportFailure(e, error);
  }
  if (!ok) grid.Reset(0, 0);
  return ok;
}
