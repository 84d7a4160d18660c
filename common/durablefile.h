#pragma once
// Files the programs keep whole through a crash, a full disk or a power cut: the one way a file
// is replaced (a temporary file beside it, synced, renamed over it, the folder synced), and the
// small pieces it is made of for files written another way (an append-only journal).

#include <string>
#include <string_view>

// Replaces `path` with `data` so that a crash or a full disk leaves either the old file or the
// new one, never a torn one: a temporary file beside it, synced, renamed over it, the folder
// synced. The new file takes the old one's permissions, or `mode` when one is given (>= 0).
// False with the reason.
bool WriteFileAtomically(const std::string& path, std::string_view data, std::string* error,
                         int mode = -1);

namespace files {

// Writes all of `data` to `fd`, going on after an interrupted or short write. False (errno
// set) when the descriptor takes no more.
[[nodiscard]] bool WriteAll(int fd, std::string_view data);

// Syncs the folder holding `path`, so that a file created, renamed or removed there stays so
// after a power cut. False (errno set) when the folder cannot be opened or synced; a file
// system that cannot sync folders at all counts as synced. The file itself is right either
// way, so callers that only need it whole may ignore the result.
bool SyncFolderOf(const std::string& path);

// Six random lower-case letters and digits, for a temporary name nobody else picks.
[[nodiscard]] std::string RandomSuffix();

// A regular file (or a link to one) is at `path`.
[[nodiscard]] bool FileExists(const std::string& path);

// Whether a commit fails when the folder cannot be synced after the rename. Required for a
// file later steps rely on surviving a power cut; otherwise the file is whole either way.
enum class FolderSync { Required, BestEffort };

// A file written in pieces that appears under its name whole or not at all: the pieces go to a
// new temporary file beside it ("<path>.tmp-<random>"), which Commit() syncs and renames over
// the name. A writer that fails or is destroyed before its commit removes its temporary file;
// one ended by a kill leaves it behind, never a torn file under the name.
class AtomicFileWriter final {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates the temporary file for `path`; with `mode` >= 0 it gets exactly those permissions
  // (before any byte is written). False with Error().
  [[nodiscard]] bool Open(std::string path, int mode = -1);
  // Bytes are gathered and written in large pieces. False with Error().
  [[nodiscard]] bool Write(std::string_view bytes);
  // Writes what is gathered, syncs and closes the temporary file, renames it over the name and
  // syncs the folder. False with Error(); then the old file (or none) is under the name, unless
  // only the required folder sync failed.
  [[nodiscard]] bool Commit(FolderSync folderSync = FolderSync::Required);
  [[nodiscard]] const std::string& Error() const { return error_; }

 private:
  bool Fail(const char* what, const std::string& path);
  bool Flush(std::string_view bytes);

  std::string path_;
  std::string temp_;
  int fd_ = -1;
  std::string buffer_;
  std::string error_;
};

}  // namespace files
