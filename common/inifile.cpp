/*
 * Reads a CP949 INI file into a vector of raw lines and answers every lookup by parsing those
 * lines again, so it keeps no index. Section and key names arrive as UTF-8 and are converted to
 * CP949 before comparing, and values are converted back when read. Writing edits, inserts or
 * appends single lines, which keeps every other line byte for byte. ReadSmallFile guards the read.
 * Save joins the lines with the file's own line end and hands the text to WriteFileAtomically.
 * UpdateIniFile runs read, change and save while holding a lock file.
 */
#include "common/inifile.h"

#include <QLockFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "common/codepage.h"

namespace {

// Lines are kept as CP949 bytes. The characters that give a line its structure ('[', ']',
// '=', ';', blanks) never occur as the second byte of a double-byte character, so searching
// the raw bytes for them is safe.

std::string_view Trim(std::string_view s) {
  // Only space, tab and CR count as blanks: "  a = b \r" becomes "a = b".
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-insensitive for ASCII letters only: the second byte of a Korean character may look like
// a letter, and folding it would make two different characters equal.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // A lead byte and the byte after it are compared exactly as a pair; a lead byte in the last
    // position falls through to the ASCII branch.
    if (cp949::IsLeadByte(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (AsciiLower(a[i]) != AsciiLower(b[i])) {
      return false;
    }
  }
  return true;
}

struct ParsedLine {
  enum class Kind { Other, Section, Key } kind = Kind::Other;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed
};

ParsedLine Parse(std::string_view line) {
  const std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';') return {};
  if (t.front() == '[') {
    // The last ']' closes the name, so "[a]b]" names section "a]b". A '[' line with no ']' falls
    // through to the key parse, so "[a=b" is a key named "[a".
    const auto close = t.rfind(']');
    if (close != std::string_view::npos) {
      return {ParsedLine::Kind::Section, Trim(t.substr(1, close - 1)), {}};
    }
  }
  // The first '=' splits the line: "k=a=b" gives key "k" and value "a=b".
  const auto eq = t.find('=');
  if (eq == std::string_view::npos) return {};
  const std::string_view name = Trim(t.substr(0, eq));
  // "=x" has no name, so it is neither a key nor a section.
  if (name.empty()) return {};
  return {ParsedLine::Kind::Key, name, Trim(t.substr(eq + 1))};
}

struct LineRange {
  std::size_t header;  // index of the section header line
  std::size_t end;     // index of the next header, or the line count
};

std::optional<LineRange> FindSection(const std::vector<std::string>& lines, std::string_view name) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ParsedLine p = Parse(lines[i]);
    // The first matching header wins; a later section with the same name is never searched.
    if (p.kind != ParsedLine::Kind::Section || !EqualsNoCase(p.name, name)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && Parse(lines[end]).kind != ParsedLine::Kind::Section) ++end;
    return LineRange{i, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<std::string>& lines, LineRange range,
                                   std::string_view key) {
  for (std::size_t i = range.header + 1; i < range.end; ++i) {
    const ParsedLine p = Parse(lines[i]);
    if (p.kind == ParsedLine::Kind::Key && EqualsNoCase(p.name, key)) return i;
  }
  return std::nullopt;
}

std::optional<std::string_view> FindValue(const std::vector<std::string>& lines,
                                          std::string_view section, std::string_view key) {
  const std::string cpSection = cp949::FromUtf8(section);
  const auto range = FindSection(lines, cpSection);
  if (!range) return std::nullopt;
  const auto index = FindKey(lines, *range, cp949::FromUtf8(key));
  if (!index) return std::nullopt;
  // The value is a view into lines, valid only while that line is unchanged.
  return Parse(lines[*index]).value;
}

// A line break inside a value would end the line and turn the rest into a key of its own.
std::string OneLine(std::string_view value) {
  std::string out(value);
  for (char& c : out) {
    // "a\nb" is written as "a b".
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

std::string Errno(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

namespace {

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

bool ReadSmallFile(const std::string& path, std::size_t maxBytes, bool followLinks,
                   std::string_view kind, std::string& data, std::string& error) {
  // O_NONBLOCK keeps the open from waiting on a FIFO with no writer. Without followLinks,
  // O_NOFOLLOW makes a link fail to open, and that is reported as "cannot read".
  const int fd = ::open(
      path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    // A missing file returns false with error left empty, which callers take as "does not exist".
    if (errno != ENOENT) error = Errno("cannot read", path);
    return false;
  }
  const std::string notKind = ", not " + std::string(kind);
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    error = Errno("cannot read", path);
  } else if (!S_ISREG(st.st_mode)) {
    error = path + " is " + KindOf(st.st_mode) + notKind;
    ok = false;
  } else if (static_cast<std::size_t>(st.st_size) > maxBytes) {
    error = path + " is larger than " + std::to_string(maxBytes) + " bytes" + notKind;
    ok = false;
  }
  char buffer[8192];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = Errno("cannot read", path);
      ok = false;
    } else if (n == 0) {
      break;
    } else if (data.size() + static_cast<std::size_t>(n) > maxBytes) {
      error = path + " is larger than " + std::to_string(maxBytes) + " bytes" + notKind;
      ok = false;
    } else {
      data.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  // On failure data is cleared, so a caller never sees part of a file.
  if (!ok) data.clear();
  return ok;
}

IniFile::IniFile(std::string path) : path_(std::move(path)) {
  std::string data;
  if (!ReadSmallFile(path_, kMaxFileSize, true, "a settings file", data, readError_)) return;

  const auto firstBreak = data.find('\n');
  // Only the first line's end decides CRLF; a file with no newline keeps the default CRLF.
  if (firstBreak != std::string::npos) crlf_ = firstBreak > 0 && data[firstBreak - 1] == '\r';
  // An empty file counts as ending with a line end.
  finalEol_ = data.empty() || data.back() == '\n';

  std::size_t start = 0;
  while (start < data.size()) {
    auto end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(start, end - start);
    // A CR is removed from every line, so on save a file with mixed line ends is written with the
    // first line's end throughout. "a\r\nb" gives lines "a" and "b", crlf_ true and finalEol_
    // false.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(std::move(line));
    start = end + 1;
  }
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
  const auto value = FindValue(lines_, section, key);
  if (!value) return std::string(defaultValue);
  return cp949::ToUtf8(*value);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
  const auto found = FindValue(lines_, section, key);
  if (!found) return defaultValue;
  std::string_view text = *found;
  // from_chars accepts no '+', so it is removed first: "+12" gives 12, while "1.5", "-" and ""
  // give the default.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const std::string_view digits = (!text.empty() && text.front() == '-') ? text.substr(1) : text;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return defaultValue;
  }
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value outside int, such as "99999999999", gives result_out_of_range and so the default.
  if (ec != std::errc() || end != text.data() + text.size()) return defaultValue;
  return value;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  const std::string cpSection = cp949::FromUtf8(section);
  const std::string cpKey = cp949::FromUtf8(key);
  const std::string cpValue = cp949::FromUtf8(OneLine(value));

  const auto range = FindSection(lines_, cpSection);
  if (!range) {
    // A blank line goes before the new section unless the file is empty or already ends with a
    // blank line.
    if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + cpSection + "]");
    lines_.push_back(cpKey + "=" + cpValue);
    finalEol_ = true;
    return;
  }

  if (const auto index = FindKey(lines_, *range, cpKey)) {
    // Keep the key as the file spells it; only the value changes.
    lines_[*index] = std::string(Parse(lines_[*index]).name) + "=" + cpValue;
    return;
  }

  // The new key goes after the section's last non-blank line (a comment counts), so blank lines
  // that separate it from the next section stay below the key.
  std::size_t after = range->header;
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    if (!Trim(lines_[i]).empty()) after = i;
  }
  // A key appended as the file's last line gets a line end even if the old last line had none.
  if (after + 1 == lines_.size()) finalEol_ = true;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(after + 1), cpKey + "=" + cpValue);
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

bool IniFile::Save(std::string* error) const {
  // What could not be read is kept as it is: a folder, FIFO or device in the settings file's
  // place is the administrator's business, and a file read as empty would lose its keys.
  if (!readError_.empty()) {
    if (error) *error = readError_;
    return false;
  }
  // The path is checked again at save time, since a folder or device may have taken the file's
  // place after it was read; a missing path is written.
  if (struct stat st{}; ::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (error) *error = path_ + " is " + KindOf(st.st_mode) + ", not a settings file";
    return false;
  }
  const std::string_view eol = crlf_ ? "\r\n" : "\n";
  std::string data;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    data += lines_[i];
    // Every line but the last gets a line end; the last gets one only when finalEol_ is set.
    if (i + 1 < lines_.size() || finalEol_) data += eol;
  }
  return WriteFileAtomically(path_, data, error);
}

bool UpdateIniFile(const std::string& path, const std::function<void(IniFile&)>& change,
                   std::string* error, int waitMs) {
  QLockFile lock(QString::fromStdString(path + ".lock"));
  // LockFailedError means another holder kept the lock for the whole wait; any other error means
  // the lock file could not be made.
  if (!lock.tryLock(waitMs)) {
    if (error)
      *error = lock.error() == QLockFile::LockFailedError
                   ? path + ": 다른 프로그램이 이 파일을 쓰고 있습니다."
                   : path + ".lock: 잠금 파일을 만들 수 없습니다.";
    return false;
  }
  IniFile ini(path);
  // A missing file has an empty ReadError, so it is changed and created; a file that exists but
  // could not be read stops here before change runs.
  if (!ini.ReadError().empty()) {
    if (error) *error = ini.ReadError();
    return false;
  }
  change(ini);
  // The lock is released when QLockFile is destroyed on return, so it covers the save as well.
  return ini.Save(error);
}
