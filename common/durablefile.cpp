/*
 * Holds the small pieces of durable writing and AtomicFileWriter, which uses them. Write gathers
 * bytes in a buffer and writes them to a temporary file with a random suffix in pieces of about a
 * megabyte. Commit flushes the buffer, syncs and closes the temporary file, renames it over the
 * name and then syncs the folder, in that order, so the name shows either the old content or the
 * new. Open must succeed before Write or Commit. A writer destroyed while its descriptor is still
 * open removes the temporary file. WriteFileAtomically runs one writer for a single string and
 * keeps the old file's permission bits.
 */
#include "common/durablefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace files {

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write is treated as a failure too, since looping on it would never end.
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool SyncFolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  // "/a.ini" gives "/", "a.ini" gives "." and "/etc/a.ini" gives "/etc".
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const int r = ::fsync(fd);
  // errno is saved across close so the caller sees the reason fsync failed and not anything close
  // might set.
  const int saved = errno;
  ::close(fd);
  errno = saved;
  // EINVAL from fsync means the file system cannot sync folders, which the header counts as
  // synced.
  return r == 0 || errno == EINVAL;
}

std::string RandomSuffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 engine{std::random_device{}()};
  // The upper bound is sizeof minus 2 so the terminating null is never picked: 36 characters,
  // indexes 0 to 35.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof(kChars) - 2);
  std::string s(6, ' ');
  for (char& c : s) c = kChars[pick(engine)];
  return s;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

constexpr std::size_t kWriteChunk = 1 << 20;

}  // namespace

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temp_.c_str());
  }
}

bool AtomicFileWriter::Fail(const char* what, const std::string& path) {
  error_ = std::string(what) + " " + path + ": " + std::strerror(errno);
  return false;
}

bool AtomicFileWriter::Open(std::string path, int mode) {
  path_ = std::move(path);
  const mode_t createMode = mode >= 0 ? static_cast<mode_t>(mode) : 0666;
  // Only a name clash (EEXIST) is retried with a new suffix, up to 100 times; any other error
  // stops at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = path_ + ".tmp-" + RandomSuffix();
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) return Fail("cannot create", temp_);
  // The creation mode passes through the umask; a mode asked for is set as it is.
  if (mode >= 0 && ::fchmod(fd_, static_cast<mode_t>(mode)) != 0)
    return Fail("cannot set the mode of", temp_);
  return true;
}

bool AtomicFileWriter::Flush(std::string_view bytes) {
  return WriteAll(fd_, bytes) || Fail("cannot write", temp_);
}

bool AtomicFileWriter::Write(std::string_view bytes) {
  // With 1000 bytes gathered and a 2 MiB piece arriving, the sum reaches the chunk size, so the
  // 1000 bytes are written first and the piece is written directly without being copied into the
  // buffer.
  if (buffer_.size() + bytes.size() < kWriteChunk) {
    buffer_.append(bytes);
    return true;
  }
  if (!Flush(buffer_)) return false;
  buffer_.clear();
  return Flush(bytes);
}

bool AtomicFileWriter::Commit(FolderSync folderSync) {
  if (!Flush(buffer_)) return false;
  buffer_.clear();
  if (::fsync(fd_) != 0) return Fail("cannot sync", temp_);
  const int fd = fd_;
  // fd_ is cleared before close, so the destructor never closes this descriptor a second time or
  // removes the temporary file once it has been renamed.
  fd_ = -1;
  if (::close(fd) != 0) {
    Fail("cannot close", temp_);
    ::unlink(temp_.c_str());
    return false;
  }
  if (::rename(temp_.c_str(), path_.c_str()) != 0) {
    Fail("cannot replace", path_);
    ::unlink(temp_.c_str());
    return false;
  }
  // The rename itself made durable.
  if (!SyncFolderOf(path_) && folderSync == FolderSync::Required)
    return Fail("cannot sync the folder of", path_);
  return true;
}

}  // namespace files

bool WriteFileAtomically(const std::string& path, std::string_view data, std::string* error,
                         int mode) {
  struct stat existing {};
  // With no mode given, an existing file's permission bits are kept, including setuid, setgid and
  // sticky. When stat fails, the mode stays -1 and Open creates the file with 0666 less the umask.
  if (mode < 0 && ::stat(path.c_str(), &existing) == 0)
    mode = static_cast<int>(existing.st_mode & 07777);
  files::AtomicFileWriter writer;
  // A failed folder sync leaves a correct file, so it is not reported.
  if (writer.Open(path, mode) && writer.Write(data) && writer.Commit(files::FolderSync::BestEffort))
    return true;
  if (error) *error = writer.Error();
  return false;
}
