#include "update/core/unpack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "common/codepage.h"
#include "common/programfolder.h"

namespace {

constexpr std::size_t kChunk = 256 * 1024;
// The staging folder's name in the target folder: a dot so the clean-up of Temp passes it by,
// and a prefix by which a run that died half way is found and removed by the next.
constexpr const char* kStagingPrefix = ".unpacking-";

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

struct Entry {
  zip_uint64_t index = 0;
  std::string name;  // UTF-8, '/' separated, no empty or "." parts
  bool directory = false;
  bool executable = false;
  std::int64_t size = 0;
};

UnpackResult Refuse(UnpackStatus status, std::string error) {
  UnpackResult r;
  r.status = status;
  r.error = std::move(error);
  return r;
}

// Splits an entry name into folder parts; false when the name could leave the folder.
bool SafeParts(const std::string& name, std::vector<std::string>* parts, std::string* why) {
  if (name.empty()) {
    *why = "an entry has no name";
    return false;
  }
  if (name.front() == '/' || name.front() == '\\') {
    *why = "absolute path";
    return false;
  }
  if (name.size() >= 2 && name[1] == ':') {
    *why = "drive letter";
    return false;
  }
  std::string part;
  auto flush = [&]() -> bool {
    if (part == "..") {
      *why = "\"..\" in the path";
      return false;
    }
    if (!part.empty() && part != ".") parts->push_back(part);
    part.clear();
    return true;
  };
  for (char c : name) {
    if (c == '/' || c == '\\') {
      if (!flush()) return false;
    } else {
      part += c;
    }
  }
  if (!flush()) return false;
  if (parts->empty()) {
    *why = "an entry names no file";
    return false;
  }
  return true;
}

bool MakeFolders(const std::string& folder, const std::vector<std::string>& parts,
                 std::size_t count, std::string* error) {
  std::string path = folder;
  for (std::size_t i = 0; i < count; ++i) {
    path = JoinPath(path, parts[i]);
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
      *error = "cannot create the folder " + path + ": " + std::strerror(errno);
      return false;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      *error = path + " is not a folder";
      return false;
    }
  }
  return true;
}

enum class TargetFit { Fits, ThroughLink, Clash };

// What stands in the target folder must take the entry, found in one walk down its path before
// anything is written, so a clash never leaves half a release:
// - a link standing in place of one of the entry's folders would carry the files written below
//   it elsewhere: ThroughLink (a link in place of a file is simply replaced);
// - a folder where the entry has a folder, no folder where it has a file; else Clash, with
//   `why`.
TargetFit CheckTarget(const std::string& folder, const std::vector<std::string>& parts,
                      bool directory, std::string* why) {
  const std::size_t folders = directory ? parts.size() : parts.size() - 1;
  std::string path = folder;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    path = JoinPath(path, parts[i]);
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return TargetFit::Fits;  // nothing there, nor below
    if (i < folders && S_ISLNK(st.st_mode)) return TargetFit::ThroughLink;
    const bool wantFolder = i < folders;
    if (wantFolder != S_ISDIR(st.st_mode)) {
      *why = path + (wantFolder ? " is not a folder" : " is a folder");
      return TargetFit::Clash;
    }
  }
  return TargetFit::Fits;
}

// Room the entries take in the file system: every file a whole number of blocks, every
// folder at least one block plus its names, and an inode for each. Counting bytes alone lets
// thousands of small files pass a check they cannot meet.
struct Room {
  std::uint64_t blocks = 0;
  std::uint64_t inodes = 0;
};

Room RoomFor(const std::vector<Entry>& entries, std::uint64_t blockSize) {
  Room room;
  std::set<std::string> folders;
  std::uint64_t nameBytes = 0;
  for (const Entry& e : entries) {
    if (!e.directory) {
      room.blocks += (static_cast<std::uint64_t>(e.size) + blockSize - 1) / blockSize;
      // Block maps: one block of pointers for every 512 data blocks or part of them.
      room.blocks += (static_cast<std::uint64_t>(e.size) / blockSize + 511) / 512;
      ++room.inodes;
    }
    for (std::size_t slash = e.name.find('/'); slash != std::string::npos;
         slash = e.name.find('/', slash + 1)) {
      folders.insert(e.name.substr(0, slash));
    }
    if (e.directory) folders.insert(e.name);
    nameBytes += 8 + ((e.name.size() - (e.name.rfind('/') + 1) + 3) & ~std::size_t{3});
  }
  // Every name in a folder entry of 8 bytes plus the name, the staging folder itself.
  room.blocks += folders.size() + 1 + (nameBytes + blockSize - 1) / blockSize;
  room.inodes += folders.size() + 1;
  return room;
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

// Leftovers of a run that died while unpacking.
void RemoveStaleStaging(const std::string& folder) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    if (e.path().filename().string().starts_with(kStagingPrefix)) RemoveTree(e.path().string());
  }
}

// Moves what `from` holds into `to`: files and new folders by rename (which replaces a file
// of the same name in one step), folders that exist on both sides by merging. CheckTarget has
// checked that the kinds agree.
bool MoveInto(const std::string& from, const std::string& to, std::string* error) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(from, ec)) {
    const std::string name = e.path().filename().string();
    const std::string source = JoinPath(from, name);
    const std::string target = JoinPath(to, name);
    struct stat st {};
    const bool bothFolders =
        lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && e.is_directory();
    if (bothFolders) {
      if (!MoveInto(source, target, error)) return false;
    } else if (rename(source.c_str(), target.c_str()) != 0) {
      *error = "cannot move " + source + " to " + target + ": " + std::strerror(errno);
      return false;
    }
  }
  if (ec) {
    *error = "cannot read " + from + ": " + ec.message();
    return false;
  }
  return true;
}

bool WriteEntry(zip_t* zip, const Entry& entry, const std::string& path, UnpackProgress* progress,
                std::vector<char>& buffer, std::string* error) {
  std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(zip, entry.index, 0));
  if (!in) {
    *error = entry.name + ": " + zip_strerror(zip);
    return false;
  }
  // Replacing, never writing through: whatever stands under the name goes first.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    *error = "cannot replace " + path + ": " + std::strerror(errno);
    return false;
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      entry.executable ? 0755 : 0644);
  if (fd < 0) {
    *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  std::int64_t written = 0;
  bool ok = true;
  for (;;) {
    const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
    if (n < 0) {
      *error = entry.name + ": " + zip_file_strerror(in.get());
      ok = false;
      break;
    }
    if (n == 0) break;
    // Never more than the archive announced: the limits were checked against that.
    if (written + n > entry.size) {
      *error = entry.name + ": more data than the archive announced";
      ok = false;
      break;
    }
    for (zip_int64_t done = 0; done < n;) {
      const ssize_t w = write(fd, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        *error = "cannot write " + path + ": " + std::strerror(errno);
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
    written += n;
    if (progress) progress->OnUnpackProgress(UnpackProgressKind::ProgressUpdate, {}, n);
  }
  if (close(fd) != 0 && ok) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    ok = false;
  }
  if (!ok) unlink(path.c_str());
  return ok;
}

}  // namespace

namespace {

// Well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    const auto second = static_cast<unsigned char>(s[i + 1]);
    if (second < low || second > high) return false;
    for (std::size_t k = 2; k <= n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n + 1;
  }
  return true;
}

}  // namespace

std::string EntryNameUtf8(const std::string& rawName, bool utf8Flag) {
  if (utf8Flag) return rawName;
  // Zip tools on Linux and macOS write UTF-8 names without setting the flag. Korean text in
  // CP949 is almost never well-formed UTF-8 (its trail bytes A1-FE break the sequences), so a
  // well-formed name is taken as UTF-8 and everything else as CP949.
  if (IsUtf8(rawName)) return rawName;
  return cp949::ToUtf8(rawName);
}

namespace {

using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// What an entry is, from its name and attributes, checked against the folder and the limits;
// a refusal when it cannot be unpacked safely. `total` grows by its size.
std::optional<UnpackResult> ReadEntry(zip_t* zip, zip_uint64_t index, const std::string& folder,
                                      const UnpackLimits& limits, std::int64_t* total,
                                      Entry* entry) {
  const char* raw = zip_get_name(zip, index, ZIP_FL_ENC_RAW);
  const char* strict = zip_get_name(zip, index, ZIP_FL_ENC_STRICT);
  if (!raw || !strict) return Refuse(UnpackStatus::Failed, zip_strerror(zip));
  // Read strictly, a name without the UTF-8 flag is converted from CP437; when that changes
  // nothing the name was flagged UTF-8 or is plain ASCII.
  const std::string rawName = raw;
  entry->index = index;
  entry->name = EntryNameUtf8(rawName, rawName == strict);

  std::vector<std::string> parts;
  std::string why;
  if (!SafeParts(entry->name, &parts, &why))
    return Refuse(UnpackStatus::Unsafe, entry->name + ": " + why);
  const char last = rawName.back();
  entry->directory = last == '/' || last == '\\';

  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) == 0 &&
      system == ZIP_OPSYS_UNIX) {
    const mode_t mode = attributes >> 16;
    const mode_t type = mode & S_IFMT;
    if (type == S_IFLNK) return Refuse(UnpackStatus::Unsafe, entry->name + ": link entry");
    if (type != 0 && type != S_IFREG && type != S_IFDIR) {
      return Refuse(UnpackStatus::Unsafe, entry->name + ": device or pipe entry");
    }
    if (type == S_IFDIR) entry->directory = true;
    entry->executable = (mode & 0111) != 0;
  }

  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    return Refuse(UnpackStatus::Failed, entry->name + ": " + zip_strerror(zip));
  }
  if (st.size > static_cast<zip_uint64_t>(limits.maxTotalBytes)) {
    return Refuse(UnpackStatus::TooLarge, entry->name + ": " + std::to_string(st.size) + " bytes");
  }
  entry->size = static_cast<std::int64_t>(st.size);
  *total += entry->size;
  if (*total > limits.maxTotalBytes) {
    return Refuse(UnpackStatus::TooLarge,
                  "more than " + std::to_string(limits.maxTotalBytes) + " bytes unpacked");
  }
  switch (CheckTarget(folder, parts, entry->directory, &why)) {
    case TargetFit::Fits:
      break;
    case TargetFit::ThroughLink:
      return Refuse(UnpackStatus::Unsafe, entry->name + ": a link in the folder stands in the way");
    case TargetFit::Clash:
      return Refuse(UnpackStatus::Failed, entry->name + ": " + why);
  }
  entry->name.clear();
  for (const auto& part : parts) entry->name += (entry->name.empty() ? "" : "/") + part;
  return std::nullopt;
}

// Every entry, checked before the first byte is written.
std::optional<UnpackResult> ReadEntries(zip_t* zip, const std::string& folder,
                                        const UnpackLimits& limits, std::vector<Entry>* entries,
                                        std::int64_t* total) {
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  if (count > limits.maxEntries) {
    return Refuse(UnpackStatus::TooLarge, std::to_string(count) + " entries, more than " +
                                              std::to_string(limits.maxEntries));
  }
  for (zip_int64_t i = 0; i < count; ++i) {
    Entry entry;
    if (auto refused = ReadEntry(zip, static_cast<zip_uint64_t>(i), folder, limits, total, &entry))
      return refused;
    entries->push_back(std::move(entry));
  }
  return std::nullopt;
}

// Whether the file system holds what the entries take, in blocks and in inodes.
std::optional<UnpackResult> CheckRoom(const std::string& folder,
                                      const std::vector<Entry>& entries) {
  struct statvfs fs {};
  if (statvfs(folder.c_str(), &fs) != 0) return std::nullopt;
  const std::uint64_t blockSize = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
  const Room room = RoomFor(entries, blockSize ? blockSize : 4096);
  if (room.blocks > fs.f_bavail) {
    return Refuse(UnpackStatus::TooLarge, std::to_string(room.blocks) + " blocks of " +
                                              std::to_string(blockSize) + " bytes needed, " +
                                              std::to_string(fs.f_bavail) + " free");
  }
  // Some file systems count no inodes (f_files 0); they have no such limit.
  if (fs.f_files > 0 && room.inodes > fs.f_favail) {
    return Refuse(UnpackStatus::TooLarge, std::to_string(room.inodes) +
                                              " files and folders to create, " +
                                              std::to_string(fs.f_favail) + " inodes free");
  }
  return std::nullopt;
}

// The entries written below `staging`; false with the reason.
bool WriteEntries(zip_t* zip, const std::vector<Entry>& entries, const std::string& staging,
                  UnpackProgress* progress, int* files, std::string* error) {
  std::vector<char> buffer(kChunk);
  for (const Entry& entry : entries) {
    std::vector<std::string> parts;
    std::string why;
    (void)SafeParts(entry.name, &parts, &why);
    if (entry.directory) {
      if (!MakeFolders(staging, parts, parts.size(), error)) return false;
      continue;
    }
    if (progress) progress->OnUnpackProgress(UnpackProgressKind::NewFile, entry.name, 0);
    if (!MakeFolders(staging, parts, parts.size() - 1, error) ||
        !WriteEntry(zip, entry, JoinPath(staging, entry.name), progress, buffer, error)) {
      return false;
    }
    ++*files;
  }
  return true;
}

// Unpacked into a staging folder beside the files and moved into place only when whole, so
// that a failure half way (disk full, a name clash inside the archive, a path too long)
// leaves the folder as it was.
UnpackResult WriteStaged(zip_t* zip, const std::vector<Entry>& entries, const std::string& folder,
                         std::int64_t total, UnpackProgress* progress) {
  RemoveStaleStaging(folder);
  std::string stagingTemplate = JoinPath(folder, std::string(kStagingPrefix) + "XXXXXX");
  if (!mkdtemp(stagingTemplate.data())) {
    return Refuse(UnpackStatus::Failed,
                  "cannot create a folder in " + folder + ": " + std::strerror(errno));
  }
  const std::string staging = stagingTemplate;
  if (progress) progress->OnUnpackProgress(UnpackProgressKind::TotalSize, {}, total);
  UnpackResult result;
  result.status = UnpackStatus::Done;
  std::string error;
  if (!WriteEntries(zip, entries, staging, progress, &result.files, &error) ||
      !MoveInto(staging, folder, &error)) {
    RemoveTree(staging);
    return Refuse(UnpackStatus::Failed, std::move(error));
  }
  RemoveTree(staging);
  if (progress) progress->OnUnpackProgress(UnpackProgressKind::EndOfBatch, {}, 0);
  return result;
}

}  // namespace

UnpackResult UnpackUpgrade(const std::string& archivePath, const std::string& folder,
                           UnpackProgress* progress, const UnpackLimits& limits) {
  int zipError = 0;
  ZipPtr zip(zip_open(archivePath.c_str(), ZIP_RDONLY, &zipError));
  if (!zip) {
    zip_error_t e;
    zip_error_init_with_code(&e, zipError);
    UnpackResult r = Refuse(UnpackStatus::Failed, archivePath + ": " + zip_error_strerror(&e));
    zip_error_fini(&e);
    return r;
  }
  std::vector<Entry> entries;
  std::int64_t total = 0;
  if (auto refused = ReadEntries(zip.get(), folder, limits, &entries, &total)) return *refused;
  if (auto refused = CheckRoom(folder, entries)) return *refused;
  return WriteStaged(zip.get(), entries, folder, total, progress);
}
