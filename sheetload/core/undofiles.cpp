/*
 * Writes and reads the owner-only files an import keeps for undo, and makes and removes their
 * folders. ByteWriter and ByteReader pack fields little-endian into a byte string;
 * SealedFileReader reuses ByteReader for its U32. SealedFileWriter hashes every byte it writes,
 * magic first, and Commit appends that SHA-256 before committing the atomic file. SealedFileReader
 * hashes everything before the last 32 bytes and compares, and only then rewinds and hands out
 * content with the magic already consumed. Failures become UndoFileError, with errno's text where
 * a system call failed.
 */
#include "sheetload/core/undofiles.h"

#include <sys/stat.h>
#include <QCryptographicHash>
#include <QDir>
#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t kSealSize = 32;  // SHA-256
constexpr std::size_t kWriteChunk = 1 << 20;

// Reads errno, so it must be called straight after the failing call.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw UndoFileError(what + " " + path + ": " + std::strerror(errno));
}

}  // namespace

void MakePrivateFolder(const std::string& path) {
  std::string at;
  std::size_t from = 0;
  // Walks the path one component at a time: for /a/b it sees an empty prefix (skipped), then /a,
  // then /a/b; the last find gives npos, clamped to the size, and from then passes the end.
  while (from <= path.size()) {
    const std::size_t slash = std::min(path.find('/', from), path.size());
    at = path.substr(0, slash);
    from = slash + 1;
    if (at.empty()) continue;
    struct stat info {};
    if (::stat(at.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        Fail("cannot create folder", at);
      }
      continue;
    }
    // Only the folders made here are made private; the program folder is the user's.
    if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) Fail("cannot create folder", at);
  }
}

void RemoveFolder(const std::string& path) {
  QDir(QString::fromStdString(path)).removeRecursively();
}

// ---------------------------------------------------------------------------------------------

void ByteWriter::U32(std::uint32_t v) {
  // Lowest byte first: 0x01020304 is written as 04 03 02 01.
  for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::U64(std::uint64_t v) {
  for (int i = 0; i < 8; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::Text(std::string_view v) {
  U32(static_cast<std::uint32_t>(v.size()));
  Raw(v);
}

std::string_view ByteReader::Raw(std::size_t n) {
  // Written as a subtraction, so a huge n cannot wrap past the end.
  if (n > bytes_.size() - at_) throw UndoFileError("record ends early");
  const std::string_view out = bytes_.substr(at_, n);
  at_ += n;
  return out;
}

std::uint8_t ByteReader::U8() { return static_cast<std::uint8_t>(Raw(1)[0]); }

std::uint32_t ByteReader::U32() {
  const std::string_view b = Raw(4);
  std::uint32_t v = 0;
  // Taking the fourth byte first rebuilds the value ByteWriter wrote.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[i]);
  return v;
}

// ---------------------------------------------------------------------------------------------

SealedFileWriter::SealedFileWriter(std::string path, std::string_view magic)
    : hash_(std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256)) {
  if (!file_.Open(std::move(path), 0600)) throw UndoFileError(file_.Error());
  Write(magic);
}

SealedFileWriter::~SealedFileWriter() = default;

void SealedFileWriter::Write(std::string_view bytes) {
  hash_->addData(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (!file_.Write(bytes)) throw UndoFileError(file_.Error());
}

// The import relies on the record being there after a power cut, so the folder sync counts.
void SealedFileWriter::Commit() {
  // The seal itself is not hashed; it covers the magic and every Write.
  const QByteArray seal = hash_->result();
  if (!file_.Write(std::string_view(seal.constData(), static_cast<std::size_t>(seal.size()))) ||
      !file_.Commit(files::FolderSync::Required))
    throw UndoFileError(file_.Error());
}

void WriteSealedFile(const std::string& path, std::string_view magic, std::string_view content) {
  SealedFileWriter writer(path, magic);
  writer.Write(content);
  writer.Commit();
}

// ---------------------------------------------------------------------------------------------

SealedFileReader::SealedFileReader(const std::string& path, std::string_view magic) : path_(path) {
  // The e asks glibc to open the file close-on-exec.
  file_ = std::fopen(path.c_str(), "rbe");
  if (!file_) Fail("cannot open", path);
  struct stat info {};
  if (::fstat(::fileno(file_), &info) != 0) Fail("cannot read", path);
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size < magic.size() + kSealSize) throw UndoFileError(path + " is damaged (too short)");

  // The seal first, over everything before it.
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // Reads in 1 MiB pieces, so a large file is never held whole.
  std::string chunk(kWriteChunk, '\0');
  std::uint64_t left = size - kSealSize;
  while (left > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
    if (std::fread(chunk.data(), 1, want, file_) != want) Fail("cannot read", path);
    hash.addData(QByteArrayView(chunk.data(), static_cast<qsizetype>(want)));
    left -= want;
  }
  char seal[kSealSize];
  if (std::fread(seal, 1, kSealSize, file_) != kSealSize) Fail("cannot read", path);
  if (hash.result() != QByteArray(seal, kSealSize))
    throw UndoFileError(path + " is damaged (its checksum does not match)");

  // Back to the start; left_ excludes the seal, and the magic is read through Read so it is
  // counted off too.
  std::rewind(file_);
  left_ = size - kSealSize;
  if (Read(magic.size()) != magic)
    throw UndoFileError(path + " is not an undo file of this program");
}

SealedFileReader::~SealedFileReader() {
  if (file_) std::fclose(file_);
}

std::string SealedFileReader::Read(std::size_t n) {
  // Checked before allocating, so a length taken from the file cannot ask for more than remains.
  if (n > left_) throw UndoFileError(path_ + " is damaged (a record ends early)");
  std::string out(n, '\0');
  if (n && std::fread(out.data(), 1, n, file_) != n) Fail("cannot read", path_);
  left_ -= n;
  return out;
}

std::uint8_t SealedFileReader::U8() { return static_cast<std::uint8_t>(Read(1)[0]); }
std::uint32_t SealedFileReader::U32() { return ByteReader(Read(4)).U32(); }
// A u32 length, then that many bytes, as ByteWriter::Text writes them.
std::string SealedFileReader::Text() { return Read(U32()); }

std::string ReadSealedFile(const std::string& path, std::string_view magic) {
  SealedFileReader reader(path, magic);
  return reader.ReadRest();
}
