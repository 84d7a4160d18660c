/*
 * Wraps a read-only libzip archive: Open checks every directory entry against ZipLimits and for
 * encryption before anything is inflated, then picks xlsx or ods by the parts present. Reads go
 * through Stream, which counts down its part's stated size, so a part inflating past what it
 * declared fails. After a failed Open the archive stays open until the destructor.
 */
#include "sheetload/core/zipcheck.h"

#include <zip.h>

#include "sheetload/core/readerror.h"

ZipArchive::~ZipArchive() {
  if (zip_) zip_discard(zip_);
}

ZipArchive::Stream::~Stream() {
  if (file_) zip_fclose(file_);
}

long long ZipArchive::Stream::Read(char* buffer, std::size_t size) {
  const zip_int64_t n = zip_fread(file_, buffer, size);
  if (n < 0) return -1;
  // left_ starts at the stated size: for a part stated as 100 bytes, reads of 60 and 60 give 60
  // and then -1.
  if (static_cast<std::uint64_t>(n) > left_) return -1;  // more than the directory said
  left_ -= static_cast<std::uint64_t>(n);
  return n;
}

bool ZipArchive::Open(const std::string& path, ZipWorkbook* kind, std::string* error,
                      const ZipLimits& limits) {
  const auto fail = [&](const char* message) {
    if (error) *error = message;
    return false;
  };
  int code = 0;
  zip_ = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!zip_)
    return fail(code == ZIP_ER_OPEN || code == ZIP_ER_READ ? readerror::kCannotOpen
                                                           : readerror::kDamaged);

  const zip_int64_t entries = zip_get_num_entries(zip_, 0);
  bool encrypted = false;
  std::uint64_t total = 0;
  for (zip_int64_t i = 0; i < entries; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_, static_cast<zip_uint64_t>(i), 0, &st) != 0)
      return fail(readerror::kDamaged);
    // Encryption is only noted here, so an encrypted archive that also breaks a size limit is
    // reported as a bomb.
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
      encrypted = true;
    const std::uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    const std::uint64_t stored = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    total += size;
    if (size > limits.maxPart || total > limits.maxTotal) return fail(readerror::kBomb);
    // A missing size counts as 0. Only parts of at least ratioFloor face the ratio: with the
    // defaults a 100 MiB part stored in 400 KiB exceeds 80 MiB and is refused, while a 10 MiB part
    // passes at any ratio.
    if (size >= limits.ratioFloor && size > stored * limits.maxRatio) return fail(readerror::kBomb);
  }
  if (encrypted) return fail(readerror::kEncrypted);
  // Any package with root relationships counts as Xlsx here; ReadXlsx later refuses one whose main
  // part holds no workbook element.
  if (Has("xl/workbook.xml") || Has("_rels/.rels")) {
    *kind = ZipWorkbook::Xlsx;
    return true;
  }
  if (Has("content.xml")) {
    std::string mime;
    // rfind at 0 is a prefix test; a mimetype that is missing or over 4096 bytes does not block
    // the Ods result.
    if (ReadPart("mimetype", &mime, 4096) &&
        mime.rfind("application/vnd.oasis.opendocument.spreadsheet", 0) != 0) {
      return fail(readerror::kNotWorkbook);
    }
    // An encrypted ODS keeps its parts scrambled and says so in its manifest.
    std::string manifest;
    if (ReadPart("META-INF/manifest.xml", &manifest) &&
        manifest.find("encryption-data") != std::string::npos) {
      return fail(readerror::kEncrypted);
    }
    *kind = ZipWorkbook::Ods;
    return true;
  }
  return fail(readerror::kNotWorkbook);
}

bool ZipArchive::Has(const std::string& name) const {
  return zip_ && zip_name_locate(zip_, name.c_str(), 0) >= 0;
}

std::uint64_t ZipArchive::PartSize(const std::string& name) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (!zip_ || zip_stat(zip_, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return 0;
  return st.size;
}

std::unique_ptr<ZipArchive::Stream> ZipArchive::OpenPart(const std::string& name) {
  if (!zip_) return nullptr;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(zip_, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return nullptr;
  zip_file_t* file = zip_fopen(zip_, name.c_str(), 0);
  if (!file) return nullptr;
  auto stream = std::make_unique<Stream>();
  stream->file_ = file;
  stream->left_ = st.size;
  return stream;
}

bool ZipArchive::ReadPart(const std::string& name, std::string* text, std::uint64_t maxBytes) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (!zip_ || zip_stat(zip_, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
      st.size > maxBytes) {
    return false;
  }
  std::unique_ptr<Stream> stream = OpenPart(name);
  if (!stream) return false;
  // The buffer is sized from the directory and must fill exactly: a short part fails in the loop,
  // and the last one-byte read must report the end, so a longer one fails too; text may then hold
  // partial data.
  text->assign(static_cast<std::size_t>(st.size), '\0');
  std::size_t done = 0;
  while (done < text->size()) {
    const long long n = stream->Read(text->data() + done, text->size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  char extra;
  return stream->Read(&extra, 1) == 0;
}
