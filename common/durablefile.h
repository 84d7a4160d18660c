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
// after a power cut. Failures are not reported: the file itself is right either way.
void SyncFolderOf(const std::string& path);

// Six random lower-case letters and digits, for a temporary name nobody else picks.
[[nodiscard]] std::string RandomSuffix();

// A regular file (or a link to one) is at `path`.
[[nodiscard]] bool FileExists(const std::string& path);

}  // namespace files
