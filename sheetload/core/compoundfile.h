#pragma once
// The compound file container of legacy Office files (an .xls, or an encrypted .xlsx, which
// is a compound file holding "EncryptionInfo" and "EncryptedPackage"). Just enough to list the
// streams and read one: the xls library does not tell which sheet is active, so the workbook
// stream's WINDOW1 record is read here. Every sector chain is bounded, so a damaged file ends
// in a failure, never a loop.

#include <string>
#include <string_view>
#include <vector>

#include "sheetload/core/celltext.h"

class CompoundFile final {
 public:
  // `bytes` is the whole file, kept by the caller while this object is used.
  [[nodiscard]] bool Open(std::string_view bytes);
  [[nodiscard]] bool Has(std::string_view name) const;
  // The named stream (a root-level stream, name compared without case).
  [[nodiscard]] bool ReadStream(std::string_view name, std::string* out) const;

 private:
  struct Entry {
    std::string name;  // ASCII names only; others are never looked up
    int type = 0;
    unsigned start = 0;
    unsigned long long size = 0;
  };
  [[nodiscard]] bool ReadChain(unsigned start, unsigned long long size, bool mini,
                               std::string* out) const;
  [[nodiscard]] const Entry* Find(std::string_view name) const;

  std::string_view bytes_;
  unsigned sectorSize_ = 512;
  unsigned miniSectorSize_ = 64;
  unsigned miniCutoff_ = 4096;
  std::vector<unsigned> fat_;
  std::vector<unsigned> miniFat_;
  std::string miniStream_;
  std::vector<Entry> entries_;
};

// What the globals of an xls workbook stream say about its sheets.
struct XlsGlobals {
  bool encrypted = false;              // a FILEPASS record: the rest is scrambled
  int activeTab = 0;                   // WINDOW1's itabCur: index into all sheets, charts included
  std::vector<int> sheetTypes;         // BOUNDSHEET types in order: 0 worksheet, 2 chart, 6 module
  std::vector<unsigned> sheetOffsets;  // where each sheet's records start in the stream
  // Date kind of each cell format (XF) in order, from its number format (FORMAT or built in):
  // the xls library turns plain date cells into texts itself, but a formula's saved result
  // is read here and needs its cell's format to be shown as a date.
  std::vector<DateKind> formatDates;
  bool date1904 = false;  // DATEMODE
};

[[nodiscard]] bool ReadXlsGlobals(std::string_view workbookStream, XlsGlobals* globals);

// What the xls library leaves out of a sheet, read from its records (from `offset` to the
// sheet's EOF): boolean and error cells (BOOLERR), which it gives as 1 or 0 and as nothing, and
// the saved results of formulas (FORMULA, with STRING for a text result), which it skips.
struct XlsExtraCell {
  enum Kind { Bool, Error, Number, Text } kind = Number;
  unsigned row = 0;
  unsigned column = 0;
  unsigned format = 0;  // the cell's XF index
  unsigned code = 0;    // Bool: 0 or 1; Error: the error code
  double number = 0;
  std::string text;  // UTF-8 (8-bit texts of old files are taken as CP949)
};
[[nodiscard]] std::vector<XlsExtraCell> ReadXlsExtraCells(std::string_view workbookStream,
                                                          unsigned offset);
