#pragma once
// Which customer-table field each sheet column feeds: the field list offered by the picker
// (from the suite's field catalogue ADDRINFO), the per-column size and type letter of the
// picked field, and the one-step mapping of a sheet the main program exported.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sheetload/core/sheetgrid.h"

class Database;  // common/database.h

// One entry of the picker's list.
struct FieldEntry {
  std::string rmFname;  // the ADDR column name; "..." for the no-target entry
  std::string rmFdoc;   // the description shown to the user
  int rmFsize = 0;
  std::string rmFtype;  // "N" integer-like, "F" decimal; other letters: text
};

// The picker's list: the no-target entry first, then ADDRINFO's rows by description.
class FieldList final {
 public:
  [[nodiscard]] const std::vector<FieldEntry>& Entries() const { return entries_; }
  // Empties the list and puts the no-target entry in.
  void Reset();
  void Append(FieldEntry entry) { entries_.push_back(std::move(entry)); }
  // The entry of the field `name` (exact), or null.
  [[nodiscard]] const FieldEntry* Find(const std::string& name) const;
  // Empty until LoadFieldList ran: without a database the picker offers nothing.
  [[nodiscard]] bool IsOpen() const { return !entries_.empty(); }

 private:
  std::vector<FieldEntry> entries_;
};

[[nodiscard]] FieldEntry NoTargetEntry();

// Fills `list` from ADDRINFO ("SELECT * FROM ADDRINFO ORDER BY FDOC "). Database errors
// propagate as DatabaseError; the list is then left empty.
void LoadFieldList(Database& db, FieldList& list);

// Per data column 1..100: the picked field's size, held in a signed byte as the suite always
// held it (so 200 reads back as -56 and means "no cut"), and its type letter.
struct ColumnMapping {
  std::array<std::int8_t, SheetGrid::kMaxColumns + 1> columnSizes{};
  std::array<std::string, SheetGrid::kMaxColumns + 1> columnTypes{};

  void ClearSizes() { columnSizes.fill(0); }
  [[nodiscard]] int Size(int column) const;
  [[nodiscard]] const std::string& Type(int column) const;
};

// A pick in the picker for data column `column`: the mapping row names the field; size (low
// 8 bits) and type letter are kept.
void PickField(SheetGrid& grid, ColumnMapping& mapping, int column, const FieldEntry& entry);

// A sheet the main program exported starts with "SELEC" in A1.
[[nodiscard]] bool LooksExported(const SheetGrid& grid);

// Row 1 holds ADDR column names: they become the mapping and row 1 is emptied (it is then not
// converted, having no name). Sizes and types are left alone, so these columns are written
// without a length cut unless a field's own rule applies.
void ApplyExportedHeader(SheetGrid& grid);

// True when some column is mapped to exactly "NAME" or "INAME": without one no row could be
// converted.
[[nodiscard]] bool HasNameColumn(const SheetGrid& grid);

// Sheet column letters: "A" is 1, "Z" 26, "AA" 27. 0 for anything else.
[[nodiscard]] int ColumnFromLetters(const std::string& letters);
[[nodiscard]] std::string ColumnLetters(int column);
