/*
 * Reads the compound file container of legacy Office files, and the workbook globals and extra
 * cell records of an xls workbook stream. Open must succeed before Has or ReadStream are used.
 * Open checks the header, collects the FAT from the header's list and any DIFAT sectors, then
 * reads the directory, the mini FAT and the mini stream. ReadChain walks either table, and
 * ReadStream picks the mini table for streams below the cutoff. ReadXlsGlobals and
 * ReadXlsExtraCells walk the same record layout: a 2-byte type, a 2-byte length, then the data.
 * XlsText turns their BIFF5 and BIFF8 strings into UTF-8.
 */
#include "sheetload/core/compoundfile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "common/codepage.h"
#include "common/text.h"

namespace {

constexpr unsigned kEndOfChain = 0xFFFFFFFEu;
constexpr unsigned kFreeSector = 0xFFFFFFFFu;
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Little-endian reads; the caller keeps at+1 (U16) or at+3 (U32) inside b.
unsigned U16(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}
unsigned U32(std::string_view b, std::size_t at) { return U16(b, at) | (U16(b, at + 2) << 16); }

// Folds case by setting bit 0x20 on both sides, which matches ASCII letters whatever their case.
bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x | 0x20) == (y | 0x20);
         });
}

}  // namespace

bool CompoundFile::Open(std::string_view bytes) {
  bytes_ = bytes;
  // The 512-byte header is required even when the file holds no sectors.
  if (bytes.size() < 512 || std::memcmp(bytes.data(), kSignature, 8) != 0) return false;
  const unsigned shift = U16(bytes, 0x1E);
  const unsigned miniShift = U16(bytes, 0x20);
  // Only 512-byte (shift 9) and 4096-byte (shift 12) sectors with 64-byte mini sectors are
  // accepted.
  if ((shift != 9 && shift != 12) || miniShift != 6) return false;
  sectorSize_ = 1u << shift;
  miniSectorSize_ = 1u << miniShift;
  miniCutoff_ = U32(bytes, 0x38);
  const unsigned fatSectors = U32(bytes, 0x2C);
  const unsigned firstDir = U32(bytes, 0x30);
  const unsigned firstMiniFat = U32(bytes, 0x3C);
  const unsigned miniFatSectors = U32(bytes, 0x40);
  unsigned difatSector = U32(bytes, 0x44);
  // A partial last sector counts as a sector: 2600 bytes with 512-byte sectors gives (2088 + 511)
  // / 512 = 5.
  const std::size_t sectorCount = (bytes.size() - 512 + sectorSize_ - 1) / sectorSize_;
  if (fatSectors > sectorCount) return false;

  // The FAT's own sectors: 109 in the header, the rest in a chain of DIFAT sectors.
  std::vector<unsigned> fatList;
  for (unsigned i = 0; i < 109 && fatList.size() < fatSectors; ++i)
    fatList.push_back(U32(bytes, 0x4C + 4 * i));
  // The guard bounds the chain walk to sectorCount steps. The chain ends at any sector number past
  // the file, the end-of-chain marker included.
  for (std::size_t guard = 0; fatList.size() < fatSectors && difatSector < sectorCount; ++guard) {
    if (guard > sectorCount) return false;
    const std::size_t at = 512 + static_cast<std::size_t>(difatSector) * sectorSize_;
    if (at + sectorSize_ > bytes.size()) return false;
    // The last 4 bytes of a DIFAT sector link to the next one, so a 512-byte sector lists 127 FAT
    // sectors.
    const unsigned perSector = sectorSize_ / 4 - 1;
    for (unsigned i = 0; i < perSector && fatList.size() < fatSectors; ++i)
      fatList.push_back(U32(bytes, at + 4 * i));
    difatSector = U32(bytes, at + 4 * perSector);
  }
  if (fatList.size() < fatSectors) return false;
  fat_.clear();
  // Each FAT sector adds sectorSize_/4 entries, 128 for 512-byte sectors. fat_ is indexed by
  // sector number.
  for (const unsigned s : fatList) {
    const std::size_t at = 512 + static_cast<std::size_t>(s) * sectorSize_;
    if (s >= sectorCount || at + sectorSize_ > bytes.size()) return false;
    for (unsigned i = 0; i < sectorSize_ / 4; ++i) fat_.push_back(U32(bytes, at + 4 * i));
  }

  std::string dir;
  // Reads the directory chain to its end; each entry takes 128 bytes, four to a 512-byte sector.
  if (!ReadChain(firstDir, ~0ull, false, &dir)) return false;
  entries_.clear();
  for (std::size_t at = 0; at + 128 <= dir.size(); at += 128) {
    Entry e;
    // The name length is in bytes and includes the terminator; 64 bytes is 32 UTF-16 units.
    const unsigned nameBytes = std::min(U16(dir, at + 0x40), 64u);
    for (unsigned i = 0; i + 1 < nameBytes; i += 2) {
      const unsigned ch = U16(dir, at + i);
      if (ch == 0) break;
      e.name += ch < 0x80 ? static_cast<char>(ch) : '?';
    }
    e.type = static_cast<unsigned char>(dir[at + 0x42]);
    e.start = U32(dir, at + 0x74);
    // The high 32 bits of the size are used only with 4096-byte sectors.
    e.size = U32(dir, at + 0x78) |
             (sectorSize_ == 4096 ? static_cast<unsigned long long>(U32(dir, at + 0x7C)) << 32 : 0);
    entries_.push_back(std::move(e));
  }
  // Entry 0 must be the root (type 5); its start and size locate the mini stream.
  if (entries_.empty() || entries_[0].type != 5) return false;

  miniFat_.clear();
  miniStream_.clear();
  // The firstMiniFat bound leaves out the end-of-chain marker, so a file without a mini FAT loads
  // none.
  if (miniFatSectors > 0 && firstMiniFat < sectorCount) {
    std::string raw;
    if (!ReadChain(firstMiniFat, ~0ull, false, &raw)) return false;
    for (std::size_t i = 0; i + 4 <= raw.size(); i += 4) miniFat_.push_back(U32(raw, i));
    // The mini stream lives in regular sectors, chained through the FAT and trimmed to the root's
    // size.
    if (!ReadChain(entries_[0].start, entries_[0].size, false, &miniStream_)) return false;
  }
  return true;
}

// Appends one unit per sector while following table. A size of ~0ull keeps the whole chain; any
// other size must be reached and is then trimmed to it.
bool CompoundFile::ReadChain(unsigned start, unsigned long long size, bool mini,
                             std::string* out) const {
  out->clear();
  const std::vector<unsigned>& table = mini ? miniFat_ : fat_;
  const std::string_view source = mini ? std::string_view(miniStream_)
                                       : bytes_.substr(std::min<std::size_t>(512, bytes_.size()));
  const unsigned unit = mini ? miniSectorSize_ : sectorSize_;
  unsigned sector = start;
  // A chain can visit each sector once at most; more steps mean a loop.
  for (std::size_t steps = 0; sector != kEndOfChain && out->size() < size; ++steps) {
    // A chain can take at most table.size() steps without revisiting a sector.
    if (sector == kFreeSector || sector >= table.size() || steps > table.size()) return false;
    const std::size_t at = static_cast<std::size_t>(sector) * unit;
    if (at >= source.size()) return false;
    // A short last sector can leave out too small; the size check below then fails.
    out->append(source.substr(at, unit));
    sector = table[sector];
  }
  if (size != ~0ull) {
    if (out->size() < size) return false;
    out->resize(static_cast<std::size_t>(size));
  }
  return true;
}

// Only stream entries (type 2) match, and the first match is returned.
const CompoundFile::Entry* CompoundFile::Find(std::string_view name) const {
  for (const Entry& e : entries_) {
    if (e.type == 2 && EqualNoCase(e.name, name)) return &e;
  }
  return nullptr;
}

bool CompoundFile::Has(std::string_view name) const { return Find(name) != nullptr; }

bool CompoundFile::ReadStream(std::string_view name, std::string* out) const {
  const Entry* e = Find(name);
  if (!e || e->size > bytes_.size()) return false;
  // Streams smaller than the cutoff read from header 0x38 live in 64-byte mini sectors; a 100-byte
  // stream takes two.
  return ReadChain(e->start, e->size, e->size < miniCutoff_, out);
}

namespace {

// A BIFF8 string without its length: flags, then 8-bit or UTF-16LE characters.
std::string XlsText(std::string_view data, unsigned chars, bool biff8) {
  std::string out;
  // In BIFF5, chars counts bytes of CP949 text.
  if (!biff8) return cp949::ToUtf8(data.substr(0, chars));
  if (data.empty()) return out;
  // Bit 0 of the flag byte selects UTF-16LE; otherwise each byte becomes one code unit.
  const bool wide = data[0] & 1;
  data.remove_prefix(1);
  std::u16string units;
  for (unsigned i = 0; i < chars; ++i) {
    if (wide) {
      if (2 * i + 1 >= data.size()) break;
      units += static_cast<char16_t>(U16(data, 2 * i));
    } else {
      if (i >= data.size()) break;
      units += static_cast<char16_t>(static_cast<unsigned char>(data[i]));
    }
  }
  for (std::size_t i = 0; i < units.size(); ++i) {
    unsigned cp = units[i];
    // A high and low surrogate make one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
    // = 0x1F600.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    AppendUtf8(out, cp);
  }
  return out;
}

}  // namespace

// Walks the globals from the stream's first record, which must be a BOF. It returns true on the
// globals' EOF or at the first sheet's BOF.
bool ReadXlsGlobals(std::string_view stream, XlsGlobals* globals) {
  *globals = XlsGlobals();
  bool sawBof = false;
  bool biff8 = true;
  std::map<unsigned, DateKind> codes;  // FORMAT: id and the kind of its code
  std::vector<unsigned> xfFormats;     // XF: its FORMAT id
  // The date kinds are settled at the end of the globals, when every FORMAT has been seen.
  const auto settle = [&] {
    // One DateKind per XF in record order; a FORMAT record with the same id overrides the built-in
    // kind.
    for (const unsigned id : xfFormats) {
      const auto code = codes.find(id);
      globals->formatDates.push_back(code != codes.end() ? code->second
                                                         : BuiltinFormatDateKind(id));
    }
  };
  for (std::size_t at = 0; at + 4 <= stream.size();) {
    const unsigned type = U16(stream, at);
    const unsigned length = U16(stream, at + 2);
    const std::size_t data = at + 4;
    // A record running past the stream ends the walk without settling formatDates.
    if (data + length > stream.size()) return sawBof;
    switch (type) {
      case 0x0809:  // BOF (BIFF5 and 8)
        if (sawBof) {
          settle();
          return true;  // the first sheet's substream: the globals are over
        }
        sawBof = true;
        // Only version 0x0600 in the BOF is read as BIFF8.
        biff8 = length >= 2 && U16(stream, data) == 0x0600;
        break;
      case 0x000A:  // EOF of the globals
        settle();
        return sawBof;
      case 0x0022:  // DATEMODE
        if (length >= 2) globals->date1904 = U16(stream, data) != 0;
        break;
      case 0x041E:  // FORMAT: id, then the code (BIFF8: 16-bit length and flags; BIFF5: 8-bit
                    // length)
        if (biff8 && length >= 5) {
          // BIFF8 FORMAT: id, a 16-bit character count at +2, then flags and characters from +4.
          codes[U16(stream, data)] = FormatCodeDateKind(
              XlsText(stream.substr(data + 4, length - 4), U16(stream, data + 2), true));
        } else if (!biff8 && length >= 3) {
          // BIFF5 FORMAT: a one-byte count at +2, then the bytes from +3.
          codes[U16(stream, data)] =
              FormatCodeDateKind(XlsText(stream.substr(data + 3, length - 3),
                                         static_cast<unsigned char>(stream[data + 2]), false));
        }
        break;
      case 0x00E0:  // XF: font, then the FORMAT id
        if (length >= 4) xfFormats.push_back(U16(stream, data + 2));
        break;
      case 0x002F:  // FILEPASS
        globals->encrypted = true;
        // The records after FILEPASS are encrypted, so the walk stops before them.
        return sawBof;
      case 0x003D:  // WINDOW1: itabCur follows position, size and flags
        if (length >= 12) globals->activeTab = static_cast<int>(U16(stream, data + 10));
        break;
      case 0x0085:  // BOUNDSHEET: stream position, visibility, type, name
        if (length >= 6) {
          // The 4-byte offset of the sheet's BOF in the stream; the type byte follows the
          // visibility byte.
          globals->sheetOffsets.push_back(U32(stream, data));
          globals->sheetTypes.push_back(static_cast<unsigned char>(stream[data + 5]));
        }
        break;
      default:
        break;
    }
    // A first record other than BOF fails the whole read.
    if (!sawBof) return false;
    at = data + length;
  }
  settle();
  return sawBof;
}

// Reads from a sheet's BOF (a sheetOffsets entry) to that sheet's EOF. An EOF exactly at offset is
// not taken as the end.
std::vector<XlsExtraCell> ReadXlsExtraCells(std::string_view stream, unsigned offset) {
  std::vector<XlsExtraCell> cells;
  bool biff8 = true;
  bool stringPending = false;  // a FORMULA with a text result is followed by its STRING
  for (std::size_t at = offset; at + 4 <= stream.size();) {
    const unsigned type = U16(stream, at);
    const unsigned length = U16(stream, at + 2);
    const std::size_t data = at + 4;
    if (data + length > stream.size() || (type == 0x000A && at > offset))
      break;  // EOF of the sheet
    const std::string_view record = stream.substr(data, length);
    // The sheet's own BOF sets the string layout; without one, BIFF8 is assumed.
    if (type == 0x0809 && at == offset && length >= 2) biff8 = U16(record, 0) == 0x0600;
    // Row, column, then the value at byte 6; a non-zero byte 7 marks the value as an error code.
    if (type == 0x0205 && length >= 8) {  // BOOLERR
      XlsExtraCell cell;
      cell.kind = record[7] ? XlsExtraCell::Error : XlsExtraCell::Bool;
      cell.row = U16(record, 0);
      cell.column = U16(record, 2);
      cell.code = static_cast<unsigned char>(record[6]);
      cells.push_back(std::move(cell));
    } else if (type == 0x0006 && length >= 14) {  // FORMULA: its saved result
      XlsExtraCell cell;
      cell.kind = XlsExtraCell::Number;
      cell.row = U16(record, 0);
      cell.column = U16(record, 2);
      cell.format = U16(record, 4);
      // Reset on each FORMULA, so a STRING fills only the text formula just before it.
      stringPending = false;
      // Bytes 12 and 13 set to 0xFFFF mark a result that is not a number; byte 6 gives its type.
      if (U16(record, 12) == 0xFFFF) {
        switch (static_cast<unsigned char>(record[6])) {
          case 0:
            cell.kind = XlsExtraCell::Text;
            stringPending = true;
            break;
          case 1:
            cell.kind = XlsExtraCell::Bool;
            cell.code = static_cast<unsigned char>(record[8]);
            break;
          case 2:
            cell.kind = XlsExtraCell::Error;
            cell.code = static_cast<unsigned char>(record[8]);
            break;
          default:
            cell.kind = XlsExtraCell::Text;  // an empty text
            break;
        }
      } else {
        std::uint64_t bits = 0;
        // Builds the little-endian double from byte 13 down to byte 6: bytes 00 00 00 00 00 00 F0
        // 3F give 1.0.
        for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(record[6 + i]);
        std::memcpy(&cell.number, &bits, sizeof bits);
      }
      cells.push_back(std::move(cell));
    } else if (type == 0x0207 && stringPending && !cells.empty() && length >= 2) {  // STRING
      const unsigned chars = U16(record, 0);
      cells.back().text = XlsText(record.substr(2), chars, biff8);
      stringPending = false;
    }
    at = data + length;
  }
  return cells;
}
