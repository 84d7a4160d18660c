#pragma once
// Unpacking the downloaded release into Temp. The whole archive is checked before the first
// byte is written: an entry that would land outside the folder (absolute path, "..", a drive
// letter), a link or device entry, too many entries or more bytes than the limit or the free
// space refuse the archive whole. Entry names without the UTF-8 flag are CP949, as Korean zip
// tools on Windows write them, unless they are well-formed UTF-8 (zip tools on Linux).

#include <cstdint>
#include <string>

enum class UnpackProgressKind { NewFile, ProgressUpdate, EndOfBatch, TotalSize };

class UnpackProgress {
 public:
  virtual ~UnpackProgress() = default;
  // NewFile: the entry's name (UTF-8), size 0; ProgressUpdate: bytes just written;
  // EndOfBatch: no name, size 0; TotalSize: the bytes the archive will unpack to.
  virtual void OnUnpackProgress(UnpackProgressKind kind, const std::string& name,
                                std::int64_t size) = 0;
};

struct UnpackLimits {
  std::int64_t maxTotalBytes = std::int64_t{2} << 30;  // 2 GiB
  std::int64_t maxEntries = 20000;
};

enum class UnpackStatus {
  Done,
  Unsafe,    // an entry would write outside the folder, or is a link or a device
  TooLarge,  // too many entries, too many bytes, or not enough free space
  Failed     // unreadable archive, a damaged entry, a write error
};

struct UnpackResult {
  UnpackStatus status = UnpackStatus::Failed;
  std::string error;  // which entry and why; empty when Done
  int files = 0;
};

// Unpacks every entry of `archivePath` below `folder` with its folder names, overwriting
// files of the same name. Unsafe and TooLarge are found before anything is written.
[[nodiscard]] UnpackResult UnpackUpgrade(const std::string& archivePath, const std::string& folder,
                                         UnpackProgress* progress, const UnpackLimits& limits = {});

// The UTF-8 form of an entry name: stored with the UTF-8 flag, plain ASCII or well-formed
// UTF-8 it is taken as it is, otherwise it is read as CP949.
[[nodiscard]] std::string EntryNameUtf8(const std::string& rawName, bool utf8Flag);
