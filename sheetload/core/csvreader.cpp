#include "sheetload/core/csvreader.h"

#include <orcus/csv_parser.hpp>

#include <cstring>
#include <exception>
#include <new>

#include "common/codepage.h"
#include "sheetload/core/readerror.h"

namespace {

class CsvHandler final : public orcus::csv_handler {
 public:
  explicit CsvHandler(CellStore& store) : store_(store) {}
  void begin_row() { column_ = 0; }
  void end_row() { ++row_; }
  void cell(const char* p, size_t n, bool) { store_.AddText(row_, column_++, std::string_view(p, n)); }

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

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = 0;
    unsigned cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += n + 1;
  }
  return true;
}

// A file that is not UTF-8 as a whole may still be a UTF-8 list with lines added by a program
// that writes CP949, or the other way round, so each line is decided alone: valid UTF-8 stays,
// anything else is CP949. Line ends, quotes and commas are the same bytes in both, and no
// character of either holds those bytes, so the lines split alike whatever they are.
std::string DecodeLines(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    end = end == std::string_view::npos ? bytes.size() : end + 1;
    const std::string_view line = bytes.substr(start, end - start);
    if (IsValidUtf8(line)) {
      out.append(line);
    } else {
      out.append(cp949::ToUtf8(line));
    }
    start = end;
  }
  return out;
}

}  // namespace

bool ReadCsv(std::string bytes, CellStore& store, std::string* error) {
  if (bytes.size() >= 3 && std::memcmp(bytes.data(), "\xEF\xBB\xBF", 3) == 0) bytes.erase(0, 3);
  if (!IsValidUtf8(bytes)) bytes = DecodeLines(bytes);
  bytes = NormaliseLineEnds(bytes);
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
