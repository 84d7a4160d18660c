#include "sheetload/core/csvreader.h"

#include <orcus/csv_parser.hpp>

#include <exception>
#include <new>

#include "sheetload/core/csvdecoding.h"
#include "sheetload/core/readerror.h"

namespace {

class CsvHandler final : public orcus::csv_handler {
 public:
  explicit CsvHandler(CellStore& store) : store_(store) {}
  void begin_row() { column_ = 0; }
  void end_row() { ++row_; }
  void cell(const char* p, size_t n, bool) {
    store_.AddText(row_, column_++, std::string_view(p, n));
  }

 private:
  CellStore& store_;
  int row_ = 0;
  int column_ = 0;
};

// The parser ends a row at LF only and refuses a CR after a closing quote, so the line ends
// of Windows (CR LF) and old Macs (CR) become LF first; inside quotes a cell keeps its own.
// A quote opens a quoted part only at the start of a field: inside an unquoted field it is a
// character like any other ("Kim 5\" TV"), and taking it for an opening quote would swallow
// the line ends of every row after it.
std::string NormaliseLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool quoted = false;
  bool fieldStart = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        out += "\"\"";  // a quote inside quotes
        ++i;
        continue;
      }
      quoted = c != '"';
      out += c;
      continue;
    }
    quoted = c == '"' && fieldStart;
    fieldStart = c == ',' || c == '\n' || c == '\r';
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;  // the LF ends the line
      out += '\n';
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

bool ReadCsv(std::string bytes, CellStore& store, std::string* error) {
  bytes = NormaliseLineEnds(DecodeCsvText(bytes));
  orcus::csv::parser_config config;
  config.delimiters = ",";
  config.text_qualifier = '"';
  config.trim_cell_value = false;  // a cell keeps its text as written
  CsvHandler handler(store);
  try {
    orcus::csv_parser<CsvHandler> parser(bytes.data(), bytes.size(), handler, config);
    parser.parse();
  } catch (const std::bad_alloc&) {
    *error = readerror::kOutOfMemory;
    return false;
  } catch (const std::exception&) {
    *error = readerror::kDamaged;
    return false;
  }
  if (!store.Finish()) {
    *error = store.Refusal();
    return false;
  }
  return true;
}
