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
std::string NormaliseLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') quoted = !quoted;  // a doubled quote inside quotes toggles twice
    if (c == '\r' && !quoted) {
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;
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

}  // namespace

bool ReadCsv(std::string bytes, CellStore& store, std::string* error) {
  if (bytes.size() >= 3 && std::memcmp(bytes.data(), "\xEF\xBB\xBF", 3) == 0) {
    bytes.erase(0, 3);
  } else if (!IsValidUtf8(bytes)) {
    bytes = cp949::ToUtf8(bytes);
  }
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
    *error = readerror::kTooLarge;
    return false;
  } catch (const std::exception&) {
    *error = readerror::kDamaged;
    return false;
  }
  if (store.Full()) {
    *error = readerror::kTooLarge;
    return false;
  }
  store.Finish();
  return true;
}
