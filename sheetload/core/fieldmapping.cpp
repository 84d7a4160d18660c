/*
 * Builds the picker's field list from the ADDRINFO catalogue, records each picked field's size and
 * type letter per sheet column, maps a sheet the main program exported straight from its first
 * row, and converts between column letters and numbers. LoadFieldList must run before Find or
 * PickField can offer real fields.
 */
#include "sheetload/core/fieldmapping.h"

#include "common/db/database.h"

FieldEntry NoTargetEntry() { return {SheetGrid::kUnmapped, "어떤곳에도 사용되지 않음", 0, "No"}; }

void FieldList::Reset() {
  entries_.clear();
  entries_.push_back(NoTargetEntry());
}

const FieldEntry* FieldList::Find(const std::string& name) const {
  for (const FieldEntry& e : entries_)
    if (e.rmFname == name) return &e;
  return nullptr;
}

void LoadFieldList(Database& db, FieldList& list) {
  // Emptied before the query, so a thrown DatabaseError leaves the list empty (IsOpen false);
  // Reset adds the no-target entry only after the query succeeded.
  list = FieldList();
  const std::vector<DbRow> rows = db.Query("SELECT * FROM ADDRINFO ORDER BY FDOC ");
  list.Reset();
  for (const DbRow& row : rows) {
    FieldEntry e;
    e.rmFname = row.Text("FNAME");
    e.rmFdoc = row.Text("FDOC");
    try {
      // An FSIZE that is not a number gives size 0.
      e.rmFsize = std::stoi(row.Text("FSIZE"));
    } catch (const std::exception&) {
      e.rmFsize = 0;
    }
    e.rmFtype = row.Text("FTYPE");
    // CHAR columns come back padded.
    while (!e.rmFname.empty() && e.rmFname.back() == ' ') e.rmFname.pop_back();
    while (!e.rmFtype.empty() && e.rmFtype.back() == ' ') e.rmFtype.pop_back();
    list.Append(std::move(e));
  }
}

int ColumnMapping::Size(int column) const {
  if (column < 1 || column > SheetGrid::kMaxColumns) return 0;
  return columnSizes[column];
}

const std::string& ColumnMapping::Type(int column) const {
  static const std::string kNone;
  if (column < 1 || column > SheetGrid::kMaxColumns) return kNone;
  return columnTypes[column];
}

void PickField(SheetGrid& grid, ColumnMapping& mapping, int column, const FieldEntry& entry) {
  if (column < 1 || column > grid.ColumnCount()) return;
  grid.SetMapping(column, entry.rmFname);
  // Only the low eight bits are kept, read back as signed: 200 becomes -56.
  mapping.columnSizes[column] =
      static_cast<std::int8_t>(static_cast<std::uint8_t>(entry.rmFsize & 0xFF));
  mapping.columnTypes[column] = entry.rmFtype;
}

bool LooksExported(const SheetGrid& grid) {
  // The row count is checked first so that an empty sheet never reads A1.
  return grid.RowCount() >= 1 && grid.Cell(1, 1) == "SELEC";
}

void ApplyExportedHeader(SheetGrid& grid) {
  for (int c = 1; c <= grid.ColumnCount(); ++c) {
    grid.SetMapping(c, grid.Cell(1, c));
    grid.SetCell(1, c, std::string());
  }
}

bool HasNameColumn(const SheetGrid& grid) {
  for (int c = 1; c <= grid.ColumnCount(); ++c) {
    const std::string& name = grid.Mapping(c);
    if (name == "NAME" || name == "INAME") return true;
  }
  return false;
}

int ColumnFromLetters(const std::string& letters) {
  if (letters.empty() || letters.size() > 3) return 0;
  int column = 0;
  for (char c : letters) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return 0;
    // Base 26 without a zero digit: "AB" gives 1*26 + 2 = 28; more than three letters give 0.
    column = column * 26 + (c - 'A' + 1);
  }
  return column;
}

std::string ColumnLetters(int column) {
  std::string letters;
  while (column > 0) {
    // The inverse of ColumnFromLetters: 28 gives rem 1 ('B'), then 1 gives 'A', so "AB"; 0 or less
    // gives "".
    const int rem = (column - 1) % 26;
    letters.insert(letters.begin(), static_cast<char>('A' + rem));
    column = (column - 1) / 26;
  }
  return letters;
}
