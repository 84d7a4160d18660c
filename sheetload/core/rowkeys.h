#pragma once
// Row keys that no two imports share, whichever PC runs them. A key is the time to the second
// and a six-digit counter; the counter alone would start at 0 in every run, so two runs within
// one second (one after the other, or side by side, on one PC or two) would make the same
// keys. Each run therefore takes its own range of counters from the database it writes to: a
// sequence (generator) of its own, made on first use, which the server counts up atomically
// and outside every transaction, so no two runs ever get the same range and nothing is kept
// in the program folder (which may be read-only, or one of many). The suite's tables are left
// as they are.

#include <optional>
#include <string>

class Database;  // common/db/database.h

// The sequence's name in the database.
inline constexpr const char* kRowKeySequence = "SHEETLOAD_ROWKEY";

// Reserves `count` counters (at least one) and returns the first; the range wraps at
// `modulus`. Runs in transactions of its own and leaves the default one alone. nullopt with
// `error` (the database's words) when the sequence can be neither found nor made, or not
// counted up.
[[nodiscard]] std::optional<int> ReserveRowKeys(Database& db, int count, int modulus,
                                                std::string* error);
