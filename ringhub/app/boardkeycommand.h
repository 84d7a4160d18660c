#pragma once
// ringhub --board-key: a new access key for the call board, printed once with the address.

#include <string>

// Prints the key and the board's address on standard output and returns 0; a failure is said
// on standard error with 1.
[[nodiscard]] int RunBoardKeyCommand(const std::string& programFolder);
