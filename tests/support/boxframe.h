#pragma once
// Frames of the caller-ID box's line, written independently of the code under test: what the
// box sends, what the server sends it, and taking a stream of them apart.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A frame as a box writes it: STX, line, letter, [8 characters of time], 18 characters of
// data, ETX; 22 bytes, or 30 with `time`.
[[nodiscard]] std::string BoxFrame(char letter, std::string_view data, std::string_view time = {},
                                   char line = '1');
// A command from the server: STX, blank, letter, [8 blanks in the long format], the argument
// padded to 18, ETX.
[[nodiscard]] std::string CommandFrame(char letter, std::string_view argument, bool longFormat);
// The STX..ETX frames in `bytes`, in order.
[[nodiscard]] std::vector<std::string> SplitFrames(std::string_view bytes);
// A command frame's letter and argument (blanks trimmed), either format.
[[nodiscard]] std::pair<char, std::string> Command(const std::string& frame);
