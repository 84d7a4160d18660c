#pragma once
// INI files with the semantics of the Windows profile functions the suite's files were
// written with: section and key names compare case-insensitively, the first match wins,
// values are trimmed and taken literally (no escapes: D:\data stays D:\data), and a missing
// file, section or key gives the caller's default.
//
// The file is CP949 on disk; the API speaks UTF-8. Writing changes the key's line in place and
// keeps every other line, comment and unknown key; a missing section or key is appended.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/durablefile.h"

// Reads a small file the program keeps: a regular file of at most `maxBytes` bytes (a link is
// followed only with `followLinks`). False with an empty `error` when it is missing; false
// with the reason, naming it as not being `kind` ("a settings file"), when it is anything
// else. Opening never blocks (a FIFO with no writer would), and the kind is checked on the
// open descriptor, so a file swapped in between cannot slip through.
bool ReadSmallFile(const std::string& path, std::size_t maxBytes, bool followLinks,
                   std::string_view kind, std::string& data, std::string& error);

class IniFile final {
 public:
  // Settings files are small; a larger one is not taken for one.
  static constexpr std::size_t kMaxFileSize = 1 << 20;

  // Reads `path` now. A missing or unreadable file reads as empty. Only a regular file (or a
  // link to one) of at most kMaxFileSize bytes is read: a folder, a FIFO, a device or a larger
  // file reads as empty too and ReadError() says why; opening never blocks.
  explicit IniFile(std::string path);

  [[nodiscard]] const std::string& Path() const { return path_; }
  // Why an existing path was not read; empty when it was read or does not exist.
  [[nodiscard]] const std::string& ReadError() const { return readError_; }

  [[nodiscard]] std::string ReadString(std::string_view section, std::string_view key,
                                       std::string_view defaultValue) const;
  // A value that is not a decimal integer gives `defaultValue`.
  [[nodiscard]] int ReadInteger(std::string_view section, std::string_view key,
                                int defaultValue) const;

  // Changes the in-memory copy; Save() writes it out.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);

  // Writes the whole file to a temporary file beside it and renames that over the original,
  // so a crash or a full disk never leaves a half-written settings file. The folder must
  // exist. A path that is not a regular file, or one that could not be read, is never
  // replaced. On failure returns false and puts the reason in `error`.
  [[nodiscard]] bool Save(std::string* error = nullptr) const;

 private:
  std::string path_;
  std::string readError_;
  // Lines exactly as on disk (CP949), without line ends, so that lines this program never
  // changes are written back byte for byte.
  std::vector<std::string> lines_;
  bool crlf_ = true;      // the file's line end; new files get CRLF as Windows tools write it
  bool finalEol_ = true;  // whether the last line ends with a line end
};

// How long a writer waits for another program to finish writing the same file.
inline constexpr int kIniLockWaitMs = 5000;

// Reads `path`, lets `change` set keys on it and saves it, holding `path`.lock throughout, so
// that programs writing the same file one after another each start from what the other wrote
// (the settings dialog, "ringhub --board-key", the importer's window). False with the reason
// when the lock is not had within `waitMs`, when the file cannot be read, or when saving fails.
bool UpdateIniFile(const std::string& path, const std::function<void(IniFile&)>& change,
                   std::string* error, int waitMs = kIniLockWaitMs);
