/*
 * Makes, hashes and checks board keys and session cookies with libsodium, which Init must set up
 * first. Normalized drops dashes and blanks and lowers case, and Hash and Verify both work on that
 * form, so "K7MP 3XQA" matches "k7mp-3xqa". A session is an expiry in seconds, a dot and a hex
 * HMAC-SHA256 of that expiry under a key derived from the stored hash. RenewBoardKey hands a new
 * key out only after its hash is saved.
 */
#include "ringhub/board/boardkey.h"

#include <sodium.h>

#include <array>
#include <cctype>
#include <charconv>

#include "ringhub/core/ctisettings.h"
#include "ringhub/core/texts.h"

namespace boardkey {

namespace {

// No 0/o, 1/l/i: a key is read off a screen and typed on a phone.
constexpr std::string_view kAlphabet = "abcdefghjkmnpqrstuvwxyz23456789";
// 16 characters from 31 give 31^16, about 2^79 keys; with a dash after every fourth, the string is
// 19 characters long.
constexpr int kKeyChars = 16;

using MacKey = std::array<unsigned char, crypto_auth_hmacsha256_KEYBYTES>;

// The stored hash is the input and the fixed context string is the hashing key, so a new stored
// hash yields a new MAC key.
MacKey SessionMacKey(const std::string& hash) {
  MacKey key{};
  static constexpr std::string_view kContext = "ringhub board session";
  crypto_generichash(key.data(), key.size(), reinterpret_cast<const unsigned char*>(hash.data()),
                     hash.size(), reinterpret_cast<const unsigned char*>(kContext.data()),
                     kContext.size());
  return key;
}

std::string Mac(const std::string& hash, std::string_view text) {
  const MacKey key = SessionMacKey(hash);
  std::array<unsigned char, crypto_auth_hmacsha256_BYTES> mac{};
  crypto_auth_hmacsha256(mac.data(), reinterpret_cast<const unsigned char*>(text.data()),
                         text.size(), key.data());
  // sodium_bin2hex writes a closing NUL, hence the extra byte that pop_back removes: 32 MAC bytes
  // give 64 hex characters.
  std::string hex(mac.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), mac.data(), mac.size());
  hex.pop_back();
  return hex;
}

}  // namespace

bool Init() { return sodium_init() >= 0; }

std::string MakeKey() {
  std::string key;
  for (int i = 0; i < kKeyChars; ++i) {
    if (i > 0 && i % 4 == 0) key += '-';
    // randombytes_uniform picks an index below 31 without modulo bias.
    key += kAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kAlphabet.size()))];
  }
  return key;
}

std::string Normalized(std::string_view typed) {
  std::string key;
  for (const char c : typed) {
    if (c == '-' || std::isspace(static_cast<unsigned char>(c))) continue;
    key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return key;
}

std::string Hash(std::string_view key) {
  const std::string plain = Normalized(key);
  std::array<char, crypto_pwhash_STRBYTES> out{};
  if (crypto_pwhash_str(out.data(), plain.data(), plain.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return {};
  return out.data();
}

bool Verify(std::string_view typed, const std::string& hash) {
  // A typed key is short; anything long is not one, and is not worth hashing.
  if (hash.empty() || typed.size() > 256) return false;
  const std::string plain = Normalized(typed);
  // Input made only of dashes and blanks never matches.
  if (plain.empty()) return false;
  return crypto_pwhash_str_verify(hash.c_str(), plain.data(), plain.size()) == 0;
}

std::string MakeSession(const std::string& hash, std::int64_t now) {
  // Example: now = 1000 gives expiry "2593000" (1000 + 2592000), and the cookie is "2593000."
  // followed by 64 hex characters.
  const std::string expiry = std::to_string(now + kSessionSeconds);
  return expiry + "." + Mac(hash, expiry);
}

bool CheckSession(std::string_view session, const std::string& hash, std::int64_t now) {
  if (hash.empty()) return false;
  const std::size_t dot = session.find('.');
  // A dot at position 0 means an empty expiry, which is rejected.
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view expiry = session.substr(0, dot);
  std::int64_t until = 0;
  const auto [end, ec] = std::from_chars(expiry.data(), expiry.data() + expiry.size(), until);
  // from_chars must consume the whole expiry ("12x" fails), and a session is still valid only
  // while now is below the expiry.
  if (ec != std::errc{} || end != expiry.data() + expiry.size() || until <= now) return false;
  const std::string expected = Mac(hash, expiry);
  const std::string_view given = session.substr(dot + 1);
  // The length is checked first because sodium_memcmp compares a fixed count, in constant time.
  return given.size() == expected.size() &&
         sodium_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

}  // namespace boardkey

bool RenewBoardKey(const std::string& programFolder, std::string& key, std::string* error) {
  if (!boardkey::Init()) {
    if (error) *error = text::kKeyNoCrypto;
    return false;
  }
  std::string made = boardkey::MakeKey();
  const std::string hash = boardkey::Hash(made);
  if (hash.empty()) {
    if (error) *error = text::kKeyNoHash;
    return false;
  }
  // On any failure `key` is left untouched and the old hash stays in force.
  if (!SaveBoardKeyHash(hash, programFolder, error)) return false;
  key = std::move(made);
  return true;
}
