#pragma once
// Signed releases. The maker signs the text of upgrade.inf with an Ed25519 key (libsodium);
// the detached signature lies beside it as upgrade.inf.sig, one line of base64. Before
// signing and verifying, every CR LF becomes LF, because ASCII-mode transfers may change the
// line ends on the way. Each listed archive carries its SHA-256, so the signature covers the
// archives too.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// `text` with every CR LF turned into LF.
[[nodiscard]] std::string NormalizeLineEnds(std::string_view text);

// Checks `signatureFileText` (base64 of 64 bytes, surrounding blanks and line ends allowed)
// against the normalised `listText` and `publicKeys`: one key (base64 of 32 bytes) or
// several separated by commas, so that PCs can trust the next key before the maker signs
// with it. A signature made by any of them is accepted; entries that are no key are passed
// over. On failure returns false with the reason in `error`.
[[nodiscard]] bool VerifyVersionList(std::string_view listText, std::string_view signatureFileText,
                                     std::string_view publicKeys, std::string* error);

// True when `publicKeyBase64` decodes to a 32-byte key.
[[nodiscard]] bool IsPublicKey(std::string_view publicKeyBase64);

// The entries of a comma-separated key setting that are keys, blanks around them removed.
[[nodiscard]] std::vector<std::string> PublicKeysIn(std::string_view publicKeys);

// A new key pair, both in base64 (the secret key is libsodium's 64-byte form).
[[nodiscard]] bool GenerateSigningKey(std::string* secretBase64, std::string* publicBase64);

// The public key that belongs to a secret key, in base64; empty when `secretBase64` is not one.
[[nodiscard]] std::string PublicKeyOf(std::string_view secretBase64);

// The signature line for `listText` (normalised first), base64 without a line end; empty when
// `secretBase64` is not a secret key.
[[nodiscard]] std::string SignVersionList(std::string_view listText, std::string_view secretBase64);

// Incremental SHA-256, fed while a file is downloaded so that no second pass over it is needed.
class Sha256 final {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void Update(const void* data, std::size_t size);
  // Lowercase hex of the digest; ends the hash.
  [[nodiscard]] std::string HexDigest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// SHA-256 of a file in lowercase hex; false with the reason when it cannot be read.
[[nodiscard]] bool Sha256OfFile(const std::string& path, std::string* hex, std::string* error);
