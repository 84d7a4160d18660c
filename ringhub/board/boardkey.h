#pragma once
// The board's access key and the session cookie that stands in for it afterwards.
//
// Only the key's password hash (libsodium's crypto_pwhash_str) is stored. Sessions need no
// table that a restart would lose: a cookie is an expiry time and a MAC over it under a key
// derived from the stored hash. A new access key changes the hash, so every cookie of the old
// key stops working with it.

#include <cstdint>
#include <string>
#include <string_view>

namespace boardkey {

// How long a session cookie keeps a browser in.
inline constexpr std::int64_t kSessionSeconds = 30LL * 24 * 60 * 60;

// Sets libsodium up; false when it cannot be (then nothing here may be used).
[[nodiscard]] bool Init();

// A new random key: 16 characters from letters and digits that are not easily mistaken for one
// another, in groups of four ("k7mp-3xqa-..."), about 79 bits.
[[nodiscard]] std::string MakeKey();
// What a user typed, as compared: without blanks and dashes, lower case.
[[nodiscard]] std::string Normalized(std::string_view typed);

// The key's hash for the settings file; empty when hashing failed (out of memory).
[[nodiscard]] std::string Hash(std::string_view key);
// Whether `typed` is the key of `hash`. Deliberately slow (tens of milliseconds and 64 MB):
// call it off the event loop.
[[nodiscard]] bool Verify(std::string_view typed, const std::string& hash);

// A session cookie's value, valid until `now` + kSessionSeconds.
[[nodiscard]] std::string MakeSession(const std::string& hash, std::int64_t now);
// Whether `session` was made for `hash` and has not expired at `now`.
[[nodiscard]] bool CheckSession(std::string_view session, const std::string& hash,
                                std::int64_t now);

}  // namespace boardkey

// A new access key for the board in the program folder's settings: made, hashed, its hash
// stored (the old key and every session of it stop working). False with the reason when the
// hash cannot be made or the settings file cannot be written; the old key then stays.
[[nodiscard]] bool RenewBoardKey(const std::string& programFolder, std::string& key,
                                 std::string* error = nullptr);
