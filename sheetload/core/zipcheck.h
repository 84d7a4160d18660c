#pragma once
// A zip container (xlsx, ods) looked into before anything is inflated: what it holds, whether it
// is encrypted, and whether its parts would inflate to far more than a spreadsheet needs (a
// decompression bomb). Sizes are taken from the central directory, and a part read later is
// inflated in pieces and cut off the moment it gives more than its stated size, so a container
// that lies about its sizes cannot get past either.

#include <cstdint>
#include <memory>
#include <string>

struct zip;
struct zip_file;

enum class ZipWorkbook { Xlsx, Ods };

struct ZipLimits {
  std::uint64_t maxPart = 1ull << 30;      // any one part inflated
  std::uint64_t maxTotal = 2ull << 30;     // all parts together
  std::uint64_t ratioFloor = 64ull << 20;  // parts this large must also keep to...
  std::uint64_t maxRatio = 200;            // ...this ratio of inflated to stored size
};

class ZipArchive final {
 public:
  ZipArchive() = default;
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Opens and checks the container and tells which workbook it is. False with a Korean
  // message in `error`.
  [[nodiscard]] bool Open(const std::string& path, ZipWorkbook* kind, std::string* error,
                          const ZipLimits& limits = ZipLimits());

  [[nodiscard]] bool Has(const std::string& name) const;
  // The inflated size the directory states for a part; 0 when it is missing.
  [[nodiscard]] std::uint64_t PartSize(const std::string& name) const;
  // A small part whole (at most `maxBytes` inflated). False when missing, larger or damaged.
  [[nodiscard]] bool ReadPart(const std::string& name, std::string* text,
                              std::uint64_t maxBytes = 64ull << 20);

  // A part to read in pieces: Read() gives up to `size` bytes, 0 at its end, -1 when it is
  // damaged or longer than it said.
  class Stream {
   public:
    ~Stream();
    long long Read(char* buffer, std::size_t size);

   private:
    friend class ZipArchive;
    zip_file* file_ = nullptr;
    std::uint64_t left_ = 0;
  };
  [[nodiscard]] std::unique_ptr<Stream> OpenPart(const std::string& name);

 private:
  zip* zip_ = nullptr;
};
