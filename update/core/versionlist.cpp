#include "update/core/versionlist.h"

#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kPieceBytes = 127;
constexpr std::size_t kShortestLine = 10;
constexpr std::size_t kWordBytes = 79;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Up to three white-space separated words, each cut to kWordBytes.
std::vector<std::string> Words(std::string_view piece) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (words.size() < 3) {
    while (i < piece.size() && IsBlank(piece[i])) ++i;
    if (i == piece.size()) break;
    const std::size_t start = i;
    while (i < piece.size() && !IsBlank(piece[i])) ++i;
    words.emplace_back(piece.substr(start, std::min(i - start, kWordBytes)));
  }
  return words;
}

// The comparison of the first n bytes as C strings do it: unsigned bytes, and the end of the
// piece reads as a zero byte.
bool ComparesGreater(std::string_view piece, std::string_view installed) {
  for (std::size_t i = 0; i < installed.size(); ++i) {
    const auto a = i < piece.size() ? static_cast<unsigned char>(piece[i]) : 0u;
    const auto b = static_cast<unsigned char>(installed[i]);
    if (a != b) return a > b;
  }
  return false;
}

}  // namespace

bool IsSha256Hex(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<NewerVersion> FindNewerVersion(std::string_view listText,
                                             std::string_view installedVersion) {
  if (installedVersion.empty()) return std::nullopt;
  std::size_t pos = 0;
  while (pos < listText.size()) {
    // One piece: up to and including the line break, at most kPieceBytes bytes.
    std::size_t end = pos;
    while (end < listText.size() && end - pos < kPieceBytes) {
      if (listText[end++] == '\n') break;
    }
    std::string_view piece = listText.substr(pos, end - pos);
    pos = end;
    // A zero byte ends the text of a piece.
    if (const auto nul = piece.find('\0'); nul != std::string_view::npos) piece = piece.substr(0, nul);
    if (piece.size() < kShortestLine) continue;
    if (!ComparesGreater(piece, installedVersion)) continue;
    const auto words = Words(piece);
    if (words.size() < 3 || !IsSha256Hex(words[2])) continue;
    return NewerVersion{words[0], words[1], words[2]};
  }
  return std::nullopt;
}
