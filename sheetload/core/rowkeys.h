#pragma once
// Row keys that no two imports share. A key is the time to the second and a six-digit counter;
// the counter alone would start at 0 in every run, so two runs within one second (one after the
// other, or side by side, in one process or two) would make the same keys. Each run therefore
// takes its own range of counters from a small file in the program folder, under a lock that
// every run waits for. Nothing is added to the suite's database.

#include <optional>
#include <string>

// "system/sheetload.keys" below the program folder: the next free counter, as text.
[[nodiscard]] std::string RowKeyFile(const std::string& programFolder);

// Reserves `count` counters (at least one) and returns the first; the range wraps at
// `modulus`. nullopt with `error` set when the file cannot be locked, read or written.
[[nodiscard]] std::optional<int> ReserveRowKeys(const std::string& programFolder, int count, int modulus,
                                                std::string* error);
