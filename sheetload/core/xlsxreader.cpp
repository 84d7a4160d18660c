#include "sheetload/core/xlsxreader.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>
#include <vector>

#include "sheetload/core/readahead.h"
#include "sheetload/core/readerror.h"
#include "sheetload/core/xmlpull.h"

namespace {

using Token = XmlPull::Token;

struct Relationship {
  std::string type;  // the last segment of its type ("worksheet", "sharedStrings", ...)
  std::string target;
};

// A part name from a relationship target: absolute ("/xl/x.xml") or relative to `baseDir`.
std::string ResolveTarget(const std::string& baseDir, std::string_view target) {
  std::string path = !target.empty() && target[0] == '/' ? std::string(target.substr(1))
                                                         : baseDir + std::string(target);
  // Fold "dir/../".
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::string part =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

std::string DirectoryOf(const std::string& part) {
  const std::size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string RelsPartOf(const std::string& part) {
  return DirectoryOf(part) + "_rels/" + part.substr(DirectoryOf(part).size()) + ".rels";
}

std::map<std::string, Relationship> ReadRelationships(ZipArchive& zip,
                                                      const std::string& ownerPart) {
  std::map<std::string, Relationship> rels;
  std::string xml;
  if (!zip.ReadPart(RelsPartOf(ownerPart), &xml)) return rels;
  XmlPull pull{std::string_view(xml)};
  for (Token t; (t = pull.Next()) != Token::Done && t != Token::Error;) {
    std::string_view id, type, target, mode;
    if (t != Token::Start || pull.Name() != "Relationship" || !pull.Attribute("Id", &id) ||
        !pull.Attribute("Target", &target)) {
      continue;
    }
    if (pull.Attribute("TargetMode", &mode) && mode == "External") continue;
    pull.Attribute("Type", &type);
    Relationship rel;
    rel.type = std::string(type.substr(type.rfind('/') + 1));
    rel.target = ResolveTarget(DirectoryOf(ownerPart), DecodeXmlText(target));
    rels[DecodeXmlText(id)] = std::move(rel);
  }
  return rels;
}

int ParseInt(std::string_view s, int fallback) {
  int value = fallback;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
  return r.ec == std::errc() ? value : fallback;
}

// Date kinds of the cell formats (cellXfs) from styles.xml.
std::vector<DateKind> ReadStyles(ZipArchive& zip, const std::string& part) {
  std::vector<DateKind> kinds;
  std::string xml;
  if (part.empty() || !zip.ReadPart(part, &xml)) return kinds;
  std::map<int, std::string> codes;
  std::vector<int> xfFormats;
  bool inCellXfs = false;
  XmlPull pull{std::string_view(xml)};
  for (Token t; (t = pull.Next()) != Token::Done && t != Token::Error;) {
    std::string_view value;
    if (t == Token::End && pull.Name() == "cellXfs") inCellXfs = false;
    if (t != Token::Start) continue;
    if (pull.Name() == "numFmt" && pull.Attribute("numFmtId", &value)) {
      std::string_view code;
      pull.Attribute("formatCode", &code);
      codes[ParseInt(value, -1)] = DecodeXmlText(code);
    } else if (pull.Name() == "cellXfs") {
      inCellXfs = !pull.SelfClosing();
    } else if (inCellXfs && pull.Name() == "xf") {
      xfFormats.push_back(pull.Attribute("numFmtId", &value) ? ParseInt(value, 0) : 0);
    }
  }
  for (const int id : xfFormats) {
    const auto it = codes.find(id);
    kinds.push_back(it != codes.end()
                        ? FormatCodeDateKind(it->second)
                        : BuiltinFormatDateKind(static_cast<std::size_t>(id < 0 ? 0 : id)));
  }
  return kinds;
}

// The visible text of a string item (<si> or <is>): its <t> texts, rich runs included, without
// the phonetic guides (<rPh>) some East Asian files carry.
bool ReadStringItem(XmlPull& pull, std::string* out) {
  out->clear();
  int depth = 1;
  bool inText = false;
  for (;;) {
    switch (pull.Next()) {
      case Token::Start:
        if (pull.Name() == "rPh" || pull.Name() == "phoneticPr") {
          if (!pull.SkipElement()) return false;
        } else if (!pull.SelfClosing()) {
          ++depth;
          inText = pull.Name() == "t";
        }
        break;
      case Token::End:
        inText = false;
        if (--depth == 0) {
          *out = DecodeXlsxEscapes(*out);
          return true;
        }
        break;
      case Token::Text:
        if (inText) CellStore::AppendToCell(*out, DecodeXmlText(pull.Text()));
        break;
      default:
        return false;
    }
  }
}

// The shared strings into `store`; stops as soon as the store refuses the file (millions of
// empty strings cost a few bytes each in the part).
bool ReadSharedStrings(ZipArchive& zip, const std::string& part, CellStore& store,
                       std::string* error) {
  *error = readerror::kDamaged;
  if (part.empty() || !zip.Has(part)) return true;
  std::unique_ptr<ZipArchive::Stream> stream = zip.OpenPart(part);
  if (!stream) return false;
  ReadAhead ahead([&](char* b, std::size_t n) { return stream->Read(b, n); });
  XmlPull pull([&](char* b, std::size_t n) { return ahead.Read(b, n); });
  std::string text;
  for (Token t; (t = pull.Next()) != Token::Done;) {
    if (t == Token::Error) return false;
    if (t == Token::Start && pull.Name() == "si" && !pull.SelfClosing()) {
      if (!ReadStringItem(pull, &text)) return false;
      store.AddSharedString(text);
    } else if (t == Token::Start && pull.Name() == "si") {
      store.AddSharedString({});
    }
    if (store.Refused()) {
      *error = store.Refusal();
      return false;
    }
  }
  return true;
}

// "B12" to column 1 and row 11; false when it is no cell reference.
bool ParseCellReference(std::string_view ref, int* row, int* column) {
  int c = 0;
  std::size_t i = 0;
  for (; i < ref.size() && ((ref[i] | 0x20) >= 'a' && (ref[i] | 0x20) <= 'z'); ++i) {
    c = c * 26 + ((ref[i] | 0x20) - 'a' + 1);
    if (c > 16384) return false;
  }
  int r = 0;
  for (; i < ref.size() && ref[i] >= '0' && ref[i] <= '9'; ++i) {
    r = r * 10 + (ref[i] - '0');
    if (r > 1048576) return false;
  }
  if (c == 0 || r == 0 || i != ref.size()) return false;
  *row = r - 1;
  *column = c - 1;
  return true;
}

// An ISO date of a "d" cell ("2024-01-02T13:04:05") in the importer's forms.
std::string IsoDateText(std::string_view iso) {
  const std::size_t t = iso.find('T');
  if (t == std::string_view::npos) return std::string(iso.substr(0, 10));
  std::string text = std::string(iso.substr(0, t)) + " " + std::string(iso.substr(t + 1, 8));
  return text.substr(0, 10) == "1899-12-30" || text.substr(0, 10) == "1899-12-31" ? text.substr(11)
                                                                                  : text;
}

// Reserves room for the cells a <dimension> ref ("A1:T100001") announces: a hint of how many
// cells follow (used columns up to the 100th).
void ReserveForDimension(std::string_view ref, CellStore& store) {
  const std::size_t colon = ref.find(':');
  int r0 = 0, c0 = 0, r1 = 0, c1 = 0;
  if (colon != std::string_view::npos && ParseCellReference(ref.substr(0, colon), &r0, &c0) &&
      ParseCellReference(ref.substr(colon + 1), &r1, &c1) && r1 >= r0 && c1 >= c0) {
    store.Reserve(static_cast<std::size_t>(r1 + 1) *
                  static_cast<std::size_t>(std::min(c1 + 1, 100)));
  }
}

// Reads the children of an open <c> up to its end: <v> value, <is> inline string, <f> formula
// (its saved result is <v>). False when the XML is damaged.
bool ReadCellChildren(XmlPull& pull, std::string& value, std::string& inlineText, bool* haveValue,
                      bool* haveInline) {
  value.clear();
  for (int depth = 1; depth > 0;) {
    const Token c = pull.Next();
    if (c == Token::Error || c == Token::Done) return false;
    if (c == Token::End) {
      --depth;
      continue;
    }
    if (c != Token::Start) continue;
    if (pull.Name() == "v" && !pull.SelfClosing()) {
      *haveValue = true;
      for (Token v; (v = pull.Next()) != Token::End;) {
        if (v == Token::Text) CellStore::AppendToCell(value, pull.Text());
        if (v == Token::Error || v == Token::Done) return false;
      }
    } else if (pull.Name() == "is" && !pull.SelfClosing()) {
      if (!ReadStringItem(pull, &inlineText)) return false;
      *haveInline = true;
    } else if (!pull.SkipElement()) {
      return false;
    }
  }
  return true;
}

bool ReadSheet(ZipArchive& zip, const std::string& part, CellStore& store, std::string* error) {
  std::unique_ptr<ZipArchive::Stream> stream = zip.OpenPart(part);
  const auto damaged = [error] {
    *error = readerror::kDamaged;
    return false;
  };
  if (!stream) return damaged();
  // Room for the cells up front: a sheet takes some 40 bytes of XML per cell. The <dimension>
  // element, where the writer gives one, says it better.
  store.Reserve(static_cast<std::size_t>(zip.PartSize(part) / 40));
  // The sheet is inflated on a second thread while this one parses; nothing else touches the
  // archive until the read-ahead is gone.
  ReadAhead ahead([&](char* b, std::size_t n) { return stream->Read(b, n); });
  XmlPull pull([&](char* b, std::size_t n) { return ahead.Read(b, n); });
  int row = -1;
  int column = -1;
  std::string value;
  std::string inlineText;
  for (Token t; (t = pull.Next()) != Token::Done;) {
    if (t == Token::Error) return damaged();
    if (t != Token::Start) continue;
    std::string_view attr;
    if (pull.Name() == "dimension" && pull.Attribute("ref", &attr)) {
      ReserveForDimension(attr, store);
      continue;
    }
    if (pull.Name() == "row") {
      row = pull.Attribute("r", &attr) ? ParseInt(attr, row + 2) - 1 : row + 1;
      column = -1;
      if (row < 0 || row >= 1048576) return damaged();
      continue;
    }
    if (pull.Name() != "c") continue;
    int cellRow = row < 0 ? 0 : row;
    int cellColumn = column + 1;
    if (pull.Attribute("r", &attr) && !ParseCellReference(attr, &cellRow, &cellColumn))
      return damaged();
    column = cellColumn;
    std::string_view type = "n";
    pull.Attribute("t", &type);
    const std::string cellType(type);
    const std::uint32_t style =
        pull.Attribute("s", &attr) ? static_cast<std::uint32_t>(ParseInt(attr, 0)) : 0;
    if (pull.SelfClosing()) continue;

    bool haveValue = false;
    bool haveInline = false;
    if (!ReadCellChildren(pull, value, inlineText, &haveValue, &haveInline)) return damaged();
    if (cellType == "inlineStr") {
      if (haveInline) store.AddText(cellRow, cellColumn, inlineText);
      continue;
    }
    if (!haveValue) continue;
    if (cellType == "s") {
      store.AddShared(cellRow, cellColumn, static_cast<std::size_t>(ParseInt(value, -1)));
    } else if (cellType == "str" || cellType == "e") {
      store.AddText(cellRow, cellColumn, DecodeXlsxEscapes(DecodeXmlText(value)));
    } else if (cellType == "b") {
      store.AddBool(cellRow, cellColumn, value == "1" || value == "true");
    } else if (cellType == "d") {
      store.AddText(cellRow, cellColumn, IsoDateText(value));
    } else {
      char* end = nullptr;
      const std::string trimmed(value.data(), value.size());
      const double number = std::strtod(trimmed.c_str(), &end);
      if (end != trimmed.c_str()) store.AddNumber(cellRow, cellColumn, number, style);
    }
    if (store.Refused()) {
      *error = store.Refusal();
      return false;
    }
  }
  return true;
}

}  // namespace

bool ReadXlsx(ZipArchive& zip, CellStore& store, std::string* error) {
  // The workbook part is where the package's root relationships say, usually xl/workbook.xml.
  std::string workbookPart = "xl/workbook.xml";
  for (const auto& [id, rel] : ReadRelationships(zip, "")) {
    if (rel.type == "officeDocument") workbookPart = rel.target;
  }
  std::string workbookXml;
  if (!zip.ReadPart(workbookPart, &workbookXml)) {
    *error = readerror::kDamaged;
    return false;
  }
  const auto rels = ReadRelationships(zip, workbookPart);

  // The sheets in workbook order with their parts; the active one; the date system.
  std::vector<std::pair<std::string, std::string>> sheets;  // name, part
  int activeTab = 0;
  bool viewSeen = false;
  bool isWorkbook = false;
  XmlPull pull{std::string_view(workbookXml)};
  for (Token t; (t = pull.Next()) != Token::Done && t != Token::Error;) {
    if (t != Token::Start) continue;
    std::string_view attr;
    if (pull.Name() == "workbook") isWorkbook = true;
    if (pull.Name() == "workbookView" && !viewSeen) {
      viewSeen = true;  // the first view is the one a spreadsheet program opens with
      if (pull.Attribute("activeTab", &attr)) activeTab = ParseInt(attr, 0);
    } else if (pull.Name() == "workbookPr" && pull.Attribute("date1904", &attr)) {
      store.SetDate1904(attr == "1" || attr == "true");
    } else if (pull.Name() == "sheet") {
      std::string_view name, id;
      pull.Attribute("name", &name);
      pull.Attribute("id", &id);  // r:id
      const auto rel = rels.find(DecodeXmlText(id));
      sheets.emplace_back(DecodeXmlText(name),
                          rel != rels.end() ? rel->second.target : std::string());
    }
  }
  // Another Office document (a text, a slide show) or a binary workbook (.xlsb) has no such part.
  if (!isWorkbook) {
    *error = readerror::kNotWorkbook;
    return false;
  }
  if (activeTab < 0 || static_cast<std::size_t>(activeTab) >= sheets.size()) activeTab = 0;
  if (sheets.empty() || sheets[static_cast<std::size_t>(activeTab)].second.empty() ||
      !zip.Has(sheets[static_cast<std::size_t>(activeTab)].second)) {
    *error = readerror::kNoSheet;
    return false;
  }

  std::string stylesPart;
  std::string stringsPart;
  for (const auto& [id, rel] : rels) {
    if (rel.type == "styles") stylesPart = rel.target;
    if (rel.type == "sharedStrings") stringsPart = rel.target;
  }
  store.SetStyleDateKinds(ReadStyles(zip, stylesPart));
  if (!ReadSharedStrings(zip, stringsPart, store, error)) return false;
  if (!ReadSheet(zip, sheets[static_cast<std::size_t>(activeTab)].second, store, error))
    return false;
  if (!store.Finish()) {
    *error = store.Refusal();
    return false;
  }
  return true;
}
