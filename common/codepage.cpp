#include "common/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace cp949 {
namespace {

// iconv descriptors carry conversion state, so one pair per thread: the database worker
// converts at the same time as the window thread.
class Converter final {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  iconv_t Reset() {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    return cd_;
  }

 private:
  iconv_t cd_;
};

Converter& ToCp949() {
  thread_local Converter converter("CP949", "UTF-8");
  return converter;
}

Converter& FromCp949() {
  thread_local Converter converter("UTF-8", "CP949");
  return converter;
}

// Length of the well-formed UTF-8 sequence at the start of `s`, or 1 for a byte that starts
// none, so that a bad byte is replaced on its own and the rest is still converted.
std::size_t Utf8SequenceLength(std::string_view s) {
  const auto lead = static_cast<unsigned char>(s[0]);
  std::size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  if (length > s.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// Runs `cd` over `in`; at every sequence it cannot convert it appends `replacement` and skips
// `skip(rest)` bytes.
template <typename Skip>
std::string Convert(iconv_t cd, std::string_view in, std::size_t outGuess,
                    std::string_view replacement, Skip skip) {
  std::string out(outGuess + 16, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  std::size_t used = 0;
  while (srcLeft > 0) {
    char* dst = out.data() + used;
    std::size_t dstLeft = out.size() - used;
    const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    used = out.size() - dstLeft;
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ or EINVAL (a sequence cut off at the end): replace and go on after it.
    if (out.size() - used < replacement.size()) out.resize(out.size() * 2 + replacement.size());
    out.replace(used, replacement.size(), replacement);
    used += replacement.size();
    const std::size_t n = std::min(skip(std::string_view(src, srcLeft)), srcLeft);
    src += n;
    srcLeft -= n;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(used);
  return out;
}

}  // namespace

// Most texts (numbers, times, addresses) are nothing but ASCII and need no conversion at all.
bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string FromUtf8(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  // CP949 never needs more bytes than UTF-8 for the same text.
  return Convert(ToCp949().Reset(), utf8, utf8.size(), "?", Utf8SequenceLength);
}

std::string ToUtf8(std::string_view cp949Bytes) {
  if (IsAscii(cp949Bytes)) return std::string(cp949Bytes);
  // A bad lead byte is dropped on its own: its follower may be a plain character.
  return Convert(FromCp949().Reset(), cp949Bytes, cp949Bytes.size() * 3 / 2, "\xEF\xBF\xBD",
                 [](std::string_view) { return std::size_t{1}; });
}

std::string_view Truncate(std::string_view cp949Bytes, std::size_t maxBytes) {
  if (cp949Bytes.size() <= maxBytes) return cp949Bytes;
  std::size_t end = 0;
  while (end < cp949Bytes.size()) {
    const std::size_t width = IsLeadByte(static_cast<unsigned char>(cp949Bytes[end])) ? 2 : 1;
    if (end + width > maxBytes) break;
    end += width;
  }
  return cp949Bytes.substr(0, end);
}

std::string TruncateUtf8(std::string_view utf8, std::size_t maxBytes) {
  // Character by character, so that the cut falls between two UTF-8 characters and the kept
  // part is returned exactly as given.
  std::size_t end = 0;
  std::size_t cp949Size = 0;
  while (end < utf8.size()) {
    const std::size_t length = Utf8SequenceLength(utf8.substr(end));
    const auto lead = static_cast<unsigned char>(utf8[end]);
    const std::size_t width = lead < 0x80 ? 1 : FromUtf8(utf8.substr(end, length)).size();
    if (cp949Size + width > maxBytes) break;
    cp949Size += width;
    end += length;
  }
  return std::string(utf8.substr(0, end));
}

}  // namespace cp949
