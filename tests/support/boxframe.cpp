/*
 * Builds frames with fixed-width, blank-padded fields, and takes a byte stream apart into frames
 * and then into a command letter and argument.
 */
#include "tests/support/boxframe.h"

std::string BoxFrame(char letter, std::string_view data, std::string_view time, char line) {
  std::string frame{'\x02', line, letter};
  // Padded, then cut to 8: "14:23" becomes "14:23" plus three blanks, and a longer time loses its
  // tail.
  if (!time.empty()) frame += std::string(time).append(8, ' ').substr(0, 8);
  frame += std::string(data).append(18, ' ').substr(0, 18);
  frame += '\x03';
  return frame;
}

std::string CommandFrame(char letter, std::string_view argument, bool longFormat) {
  std::string frame{'\x02', ' ', letter};
  if (longFormat) frame += std::string(8, ' ');
  frame += std::string(argument).append(18, ' ').substr(0, 18);
  frame += '\x03';
  return frame;
}

std::vector<std::string> SplitFrames(std::string_view bytes) {
  std::vector<std::string> frames;
  for (auto stx = bytes.find('\x02'); stx != std::string_view::npos; stx = bytes.find('\x02')) {
    const auto etx = bytes.find('\x03', stx);
    // A frame whose ETX has not arrived is dropped, and bytes before each STX are skipped.
    if (etx == std::string_view::npos) break;
    frames.emplace_back(bytes.substr(stx, etx - stx + 1));
    bytes.remove_prefix(etx + 1);
  }
  return frames;
}

std::pair<char, std::string> Command(const std::string& frame) {
  if (frame.size() < 4) return {'?', frame};
  std::string_view body = std::string_view(frame).substr(3, frame.size() - 4);
  // 30 bytes means the long format (3 + 8 + 18 + 1), so its 8 blanks are dropped.
  if (frame.size() == 30) body.remove_prefix(8);
  while (!body.empty() && body.back() == ' ') body.remove_suffix(1);
  return {frame[2], std::string(body)};
}
