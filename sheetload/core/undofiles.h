#pragma once
// The files an import leaves behind so that it can be undone: written whole or not at all
// (a temporary file in the same folder, synced, renamed over the final name, the folder synced),
// each sealed with a SHA-256 of its content so that a torn or damaged file is recognised
// instead of being half believed. Folders are the owner's only (0700), files too (0600): they
// hold copies of customer rows.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/durablefile.h"

class QCryptographicHash;

class UndoFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Creates `path` and its missing parents, owner-only; throws UndoFileError.
void MakePrivateFolder(const std::string& path);
// Removes a folder and everything in it; errors are ignored.
void RemoveFolder(const std::string& path);

// Little-endian fields into a byte string.
class ByteWriter {
 public:
  void U8(std::uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
  void U32(std::uint32_t v);
  void U64(std::uint64_t v);
  void Raw(std::string_view v) { bytes_.append(v); }
  // A length (u32) and the bytes.
  void Text(std::string_view v);
  [[nodiscard]] std::string& Bytes() { return bytes_; }

 private:
  std::string bytes_;
};

// The reverse of ByteWriter; throws UndoFileError past the end.
class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
  std::uint8_t U8();
  std::uint32_t U32();
  std::string_view Raw(std::size_t n);
  std::string Text() { return std::string(Raw(U32())); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// A sealed file written piece by piece: magic, content, then the SHA-256 of both. Nothing
// appears under `path` before Commit(); a writer destroyed before that leaves nothing behind.
class SealedFileWriter {
 public:
  SealedFileWriter(std::string path, std::string_view magic);
  ~SealedFileWriter();
  SealedFileWriter(const SealedFileWriter&) = delete;
  SealedFileWriter& operator=(const SealedFileWriter&) = delete;

  void Write(std::string_view bytes);
  // Seals, syncs, renames into place and syncs the folder; throws UndoFileError.
  void Commit();

 private:
  files::AtomicFileWriter file_;
  std::unique_ptr<QCryptographicHash> hash_;
};

// Writes a whole sealed file at once.
void WriteSealedFile(const std::string& path, std::string_view magic, std::string_view content);

// Reads a sealed file: the seal is checked over the whole file first, so nothing of a damaged
// file is handed out. Throws UndoFileError for a missing, short, foreign or damaged file.
class SealedFileReader {
 public:
  SealedFileReader(const std::string& path, std::string_view magic);
  ~SealedFileReader();
  SealedFileReader(const SealedFileReader&) = delete;
  SealedFileReader& operator=(const SealedFileReader&) = delete;

  // The next `n` bytes of content; throws past the content's end.
  std::string Read(std::size_t n);
  std::uint8_t U8();
  std::uint32_t U32();
  std::string Text();
  std::string ReadRest() { return Read(static_cast<std::size_t>(left_)); }

 private:
  std::FILE* file_ = nullptr;
  std::uint64_t left_ = 0;  // content bytes not read yet
  std::string path_;
};

// The whole content of a small sealed file.
[[nodiscard]] std::string ReadSealedFile(const std::string& path, std::string_view magic);
