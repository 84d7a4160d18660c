#include "sheetload/core/odsreader.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <vector>

#include "sheetload/core/readahead.h"
#include "sheetload/core/readerror.h"
#include "sheetload/core/sheetgrid.h"
#include "sheetload/core/xmlpull.h"

namespace {

using Token = XmlPull::Token;
constexpr int kSheetRows = 1048576;
constexpr int kSheetColumns = 16384;

int Repeat(const XmlPull& pull, std::string_view attribute) {
  std::string_view raw;
  int n = 1;
  if (pull.Attribute(attribute, &raw)) std::from_chars(raw.data(), raw.data() + raw.size(), n);
  // More than a sheet's rows or columns repeat nothing more, and the counts cannot overflow.
  return std::clamp(n, 1, kSheetRows);
}

// "PT13H04M05S" (and "PT13H04M05.5S") as "13:04:05".
std::string DurationText(std::string_view d) {
  int h = 0, m = 0;
  double s = 0;
  std::size_t i = d.find('T');
  if (i == std::string_view::npos) return std::string(d);
  ++i;
  while (i < d.size()) {
    std::size_t j = i;
    while (j < d.size() && ((d[j] >= '0' && d[j] <= '9') || d[j] == '.')) ++j;
    if (j >= d.size()) break;
    const double v = std::strtod(std::string(d.substr(i, j - i)).c_str(), nullptr);
    if (d[j] == 'H') h = static_cast<int>(v);
    if (d[j] == 'M') m = static_cast<int>(v);
    if (d[j] == 'S') s = v;
    i = j + 1;
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", h, m, static_cast<int>(s));
  return buffer;
}

// "2024-01-02" stays; "2024-01-02T13:04:05.123" becomes "2024-01-02 13:04:05", and a time of
// midnight is left out as for xlsx dates.
std::string DateValueText(std::string_view v) {
  const std::size_t t = v.find('T');
  if (t == std::string_view::npos) return std::string(v);
  const std::string time(v.substr(t + 1, 8));
  if (time == "00:00:00") return std::string(v.substr(0, t));
  return std::string(v.substr(0, t)) + " " + time;
}

// The name settings.xml gives as "ActiveTable", or empty.
std::string OdsActiveSheetName(std::string_view settingsXml) {
  constexpr std::string_view kKey = "\"ActiveTable\"";
  const std::size_t key = settingsXml.find(kKey);
  if (key == std::string_view::npos) return {};
  const std::size_t open = settingsXml.find('>', key);
  if (open == std::string_view::npos || settingsXml[open - 1] == '/') return {};
  const std::size_t close = settingsXml.find('<', open);
  if (close == std::string_view::npos) return {};
  return DecodeXmlText(settingsXml.substr(open + 1, close - open - 1));
}

struct PendingCell {
  enum Kind { Number, Bool, Text, Shared } kind = Text;
  int column = 0;
  int repeat = 1;  // cells kept: up to the last column read
  double number = 0;
  bool flag = false;
  std::string text;
  std::size_t shared = 0;
};

// The text of a cell's paragraphs: paragraphs are lines; <text:s text:c="n"/> is n blanks,
// <text:tab/> a TAB, <text:line-break/> a line; notes (<office:annotation>) are not content.
// Only as much as a cell keeps is collected, however many blanks the file asks for.
bool ReadCellText(XmlPull& pull, std::string* out) {
  out->clear();
  int depth = 1;
  int paragraphs = 0;
  for (;;) {
    switch (pull.Next()) {
      case Token::Start: {
        const std::string_view name = pull.Name();
        if (name == "annotation") {
          if (!pull.SkipElement()) return false;
          break;
        }
        if (name == "p" || name == "h") {
          if (paragraphs++ > 0) CellStore::AppendToCell(*out, "\n");
        } else if (name == "s") {
          static const std::string kBlanks(1024, ' ');
          CellStore::AppendToCell(
              *out, std::string_view(kBlanks).substr(
                        0, static_cast<std::size_t>(std::min(Repeat(pull, "c"), 1024))));
        } else if (name == "tab") {
          CellStore::AppendToCell(*out, "\t");
        } else if (name == "line-break") {
          CellStore::AppendToCell(*out, "\n");
        }
        if (!pull.SelfClosing()) ++depth;
        break;
      }
      case Token::End:
        if (--depth == 0) return true;
        break;
      case Token::Text:
        if (depth > 1) CellStore::AppendToCell(*out, DecodeXmlText(pull.Text()));
        break;
      default:
        return false;
    }
  }
}

class TableReader {
 public:
  TableReader(XmlPull& pull, CellStore& store) : pull_(pull), store_(store) {}

  // Reads the table just started; false when the file is damaged or too large.
  bool Read(std::string* error) {
    for (int depth = 1; depth > 0;) {
      const Token t = pull_.Next();
      if (t == Token::Error || t == Token::Done) return Fail(error, readerror::kDamaged);
      if (t == Token::End) {
        if (pull_.Name() == "table-row") EndRow();
        --depth;
        continue;
      }
      if (t != Token::Start) continue;
      const std::string_view name = pull_.Name();
      if (name == "table-row") {
        rowRepeat_ = Repeat(pull_, "number-rows-repeated");
        column_ = 0;
        lastUsedColumn_ = -1;
        cells_.clear();
        if (pull_.SelfClosing()) {
          EndRow();
        } else {
          ++depth;
        }
      } else if (name == "table-cell" || name == "covered-table-cell") {
        if (!ReadCell()) return Fail(error, readerror::kDamaged);
      } else if (name == "table-header-rows" || name == "table-rows" || name == "table-row-group") {
        if (!pull_.SelfClosing()) ++depth;  // rows inside are rows of the table
      } else if (!pull_.SkipElement()) {
        return Fail(error, readerror::kDamaged);
      }
      if (store_.Refused()) return Fail(error, store_.Refusal());
    }
    return true;
  }

 private:
  static bool Fail(std::string* error, const char* message) {
    *error = message;
    return false;
  }

  bool ReadCell() {
    PendingCell cell;
    cell.column = column_;
    cell.repeat = Repeat(pull_, "number-columns-repeated");
    column_ = std::min(column_ + cell.repeat, kSheetRows);
    std::string_view type, raw;
    pull_.Attribute("value-type", &type);
    bool keep = true;
    if (type == "float" || type == "percentage" || type == "currency") {
      cell.kind = PendingCell::Number;
      keep = pull_.Attribute("value", &raw);
      if (keep) cell.number = std::strtod(std::string(raw).c_str(), nullptr);
    } else if (type == "boolean") {
      cell.kind = PendingCell::Bool;
      keep = pull_.Attribute("boolean-value", &raw);
      cell.flag = raw == "true";
    } else if (type == "date") {
      keep = pull_.Attribute("date-value", &raw);
      cell.text = DateValueText(raw);
    } else if (type == "time") {
      keep = pull_.Attribute("time-value", &raw);
      cell.text = DurationText(raw);
    } else if (pull_.Attribute("string-value", &raw)) {
      cell.text = DecodeXmlText(raw);
    } else {
      cell.kind = PendingCell::Text;
      if (!pull_.SelfClosing()) {
        if (!ReadCellText(pull_, &cell.text)) return false;
        if (!cell.text.empty()) Pend(std::move(cell));
        return true;
      }
      keep = false;
    }
    if (!pull_.SkipElement()) return false;
    if (keep && (cell.kind != PendingCell::Text || !cell.text.empty())) Pend(std::move(cell));
    return true;
  }

  // A cell holding a value, for the row being read. Columns past the ones read are only
  // counted: a row may repeat a cell 16,000 times and itself a million times.
  void Pend(PendingCell cell) {
    const int last = std::min(cell.column + cell.repeat, kSheetColumns) - 1;
    if (last < cell.column) return;
    lastUsedColumn_ = std::max(lastUsedColumn_, last);
    if (cell.column >= SheetGrid::kMaxColumns) return;
    cell.repeat = std::min(last, SheetGrid::kMaxColumns - 1) - cell.column + 1;
    cells_.push_back(std::move(cell));
  }

  // A row may stand for many equal rows, and a cell for many equal cells; files end with
  // huge repeats of empty ones, which cost nothing here, and so do repeats past the columns
  // read. A text shown by more than one cell is kept once.
  void EndRow() {
    const int rows = std::min(row_ + rowRepeat_, kSheetRows) - row_;
    if (lastUsedColumn_ >= 0 && rows > 0) store_.NoteUsed(row_ + rows - 1, lastUsedColumn_);
    lastUsedColumn_ = -1;
    if (cells_.empty()) {
      row_ += rows;
      return;
    }
    for (PendingCell& cell : cells_) {
      if (cell.kind == PendingCell::Text && (rows > 1 || cell.repeat > 1)) {
        cell.kind = PendingCell::Shared;
        cell.shared = store_.SharedStringCount();
        store_.AddSharedString(cell.text);
        cell.text.clear();
      }
    }
    // Every row adds a cell, so the store's bound on cells ends this loop early enough.
    for (int r = 0; r < rows && !store_.Refused(); ++r) {
      const int row = row_ + r;
      for (const PendingCell& cell : cells_) {
        for (int k = 0; k < cell.repeat; ++k) {
          const int column = cell.column + k;
          switch (cell.kind) {
            case PendingCell::Number:
              store_.AddNumber(row, column, cell.number, 0);
              break;
            case PendingCell::Bool:
              store_.AddBool(row, column, cell.flag);
              break;
            case PendingCell::Text:
              store_.AddText(row, column, cell.text);
              break;
            case PendingCell::Shared:
              store_.AddShared(row, column, cell.shared);
              break;
          }
        }
      }
    }
    row_ += rows;
    cells_.clear();
  }

  XmlPull& pull_;
  CellStore& store_;
  int row_ = 0;
  int rowRepeat_ = 1;
  int column_ = 0;
  int lastUsedColumn_ = -1;  // of the row being read, kept or not
  std::vector<PendingCell> cells_;
};

}  // namespace

bool ReadOds(ZipArchive& zip, CellStore& store, std::string* error) {
  std::string settings;
  const std::string active =
      zip.ReadPart("settings.xml", &settings) ? OdsActiveSheetName(settings) : "";
  // Two passes at most: when the active name matches no table, the first table is read.
  for (int pass = 0; pass < 2; ++pass) {
    std::unique_ptr<ZipArchive::Stream> stream = zip.OpenPart("content.xml");
    if (!stream) {
      *error = readerror::kDamaged;
      return false;
    }
    ReadAhead ahead([&](char* b, std::size_t n) { return stream->Read(b, n); });
    XmlPull pull([&](char* b, std::size_t n) { return ahead.Read(b, n); });
    bool first = true;
    for (Token t; (t = pull.Next()) != Token::Done;) {
      if (t == Token::Error) {
        *error = readerror::kDamaged;
        return false;
      }
      if (t != Token::Start || pull.Name() != "table") continue;
      std::string_view raw;
      const std::string name = pull.Attribute("name", &raw) ? DecodeXmlText(raw) : std::string();
      const bool wanted = (pass == 0 && !active.empty()) ? name == active : first;
      first = false;
      if (!wanted) {
        if (!pull.SkipElement()) {
          *error = readerror::kDamaged;
          return false;
        }
        continue;
      }
      if (pull.SelfClosing()) break;
      TableReader table(pull, store);
      if (!table.Read(error)) return false;
      if (!store.Finish()) {
        *error = store.Refusal();
        return false;
      }
      return true;
    }
    if (active.empty()) break;
  }
  *error = readerror::kNoSheet;
  return false;
}
