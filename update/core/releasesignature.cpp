/*
 * Verifies and makes Ed25519 signatures of a version list with libsodium, and hashes archives with
 * OpenSSL's SHA-256. A key setting is split on commas and each entry is decoded from standard
 * base64 with an exact byte count; entries that fail are dropped, so verification tries only real
 * keys and accepts the first that matches. Signing and verifying both normalise CR LF to LF first,
 * so both sides work on the same bytes. Raw secret key bytes are wiped once used.
 */
#include "update/core/releasesignature.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "common/text.h"

namespace {

// The static runs sodium_init once and keeps its result, and every decode and key operation asks
// here first.
bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

bool DecodeBase64(std::string_view text, std::size_t expectedSize,
                  std::vector<unsigned char>* out) {
  if (!SodiumReady()) return false;
  // One spare byte: an input that decodes too long either fails the call or ends with a size the
  // check below refuses.
  out->assign(expectedSize + 1, 0);
  std::size_t size = 0;
  const char* end = nullptr;
  // The listed blanks and line ends are skipped, so a signature file ending in a newline still
  // decodes.
  if (sodium_base642bin(out->data(), out->size(), text.data(), text.size(), " \t\r\n", &size, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return false;
  }
  // Decoding must consume the whole text and give exactly the expected count, e.g. 32 bytes for a
  // public key or 64 for a signature.
  if (end != text.data() + text.size() || size != expectedSize) return false;
  out->resize(size);
  return true;
}

std::string EncodeBase64(const unsigned char* data, std::size_t size) {
  std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts a terminating NUL (45 for 32 bytes); cutting at it leaves the 44
  // base64 characters.
  text.resize(text.find('\0'));
  return text;
}

// The entries of a comma-separated key setting that are the base64 of a public key: their
// text and their bytes.
struct KeyEntry {
  std::string text;
  std::vector<unsigned char> bytes;
};
// Each comma-separated entry is trimmed and kept only if it decodes to a public key, so "A, junk
// ,B" yields A and B, and an empty setting yields none.
std::vector<KeyEntry> KeysIn(std::string_view publicKeys) {
  std::vector<KeyEntry> keys;
  while (true) {
    const auto comma = publicKeys.find(',');
    const std::string_view entry = TrimBlanks(publicKeys.substr(0, comma));
    KeyEntry key{std::string(entry), {}};
    if (DecodeBase64(entry, crypto_sign_PUBLICKEYBYTES, &key.bytes)) keys.push_back(std::move(key));
    if (comma == std::string_view::npos) break;
    publicKeys.remove_prefix(comma + 1);
  }
  return keys;
}

}  // namespace

std::string NormalizeLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only the CR of a CR LF pair is dropped, in one pass: "a\r\r\nb" becomes "a\r\nb", and a lone
    // CR stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

bool IsPublicKey(std::string_view publicKeyBase64) {
  std::vector<unsigned char> key;
  return DecodeBase64(publicKeyBase64, crypto_sign_PUBLICKEYBYTES, &key);
}

std::vector<std::string> PublicKeysIn(std::string_view publicKeys) {
  std::vector<std::string> texts;
  for (KeyEntry& key : KeysIn(publicKeys)) texts.push_back(std::move(key.text));
  return texts;
}

bool VerifyVersionList(std::string_view listText, std::string_view signatureFileText,
                       std::string_view publicKeys, std::string* error) {
  // Keys are checked before the signature, so a setting without keys is reported as such even when
  // the signature file is bad too.
  const std::vector<KeyEntry> keys = KeysIn(publicKeys);
  if (keys.empty()) {
    if (error) *error = "public_key holds no base64 of a 32-byte key";
    return false;
  }
  std::vector<unsigned char> signature;
  if (!DecodeBase64(signatureFileText, crypto_sign_BYTES, &signature)) {
    if (error) *error = "upgrade.inf.sig is not the base64 of a 64-byte signature";
    return false;
  }
  const std::string message = NormalizeLineEnds(listText);
  // The first key that verifies ends the loop; the order of keys in the setting does not change
  // the result.
  for (const KeyEntry& key : keys) {
    if (crypto_sign_verify_detached(signature.data(),
                                    reinterpret_cast<const unsigned char*>(message.data()),
                                    message.size(), key.bytes.data()) == 0) {
      return true;
    }
  }
  if (error) {
    *error = keys.size() == 1 ? "the signature of upgrade.inf does not match the public key"
                              : "the signature of upgrade.inf matches none of the " +
                                    std::to_string(keys.size()) + " public keys";
  }
  return false;
}

bool GenerateSigningKey(std::string* secretBase64, std::string* publicBase64) {
  if (!SodiumReady()) return false;
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  *secretBase64 = EncodeBase64(sk, sizeof sk);
  *publicBase64 = EncodeBase64(pk, sizeof pk);
  // Only these raw bytes are wiped; the base64 of the secret key stays in *secretBase64 for the
  // caller.
  sodium_memzero(sk, sizeof sk);
  return true;
}

std::string PublicKeyOf(std::string_view secretBase64) {
  std::vector<unsigned char> sk;
  if (!DecodeBase64(secretBase64, crypto_sign_SECRETKEYBYTES, &sk)) return {};
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  crypto_sign_ed25519_sk_to_pk(pk, sk.data());
  sodium_memzero(sk.data(), sk.size());
  return EncodeBase64(pk, sizeof pk);
}

std::string SignVersionList(std::string_view listText, std::string_view secretBase64) {
  std::vector<unsigned char> sk;
  if (!DecodeBase64(secretBase64, crypto_sign_SECRETKEYBYTES, &sk)) return {};
  const std::string message = NormalizeLineEnds(listText);
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), sk.data());
  sodium_memzero(sk.data(), sk.size());
  return EncodeBase64(signature, sizeof signature);
}

// OpenSSL's SHA-256 uses the processor's SHA instructions where they exist, several times
// faster than a portable implementation on a 200 MB archive.
struct Sha256::State {
  // The context may be null here; the constructor checks it and throws.
  EVP_MD_CTX* context = EVP_MD_CTX_new();
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  // Throwing instead of returning means an existing Sha256 always holds an initialised context.
  if (!state_->context || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(state_->context); }

void Sha256::Update(const void* data, std::size_t size) {
  EVP_DigestUpdate(state_->context, data, size);
}

std::string Sha256::HexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // For SHA-256 size becomes 32, giving 64 hex characters.
  EVP_DigestFinal_ex(state_->context, digest, &size);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    // High nibble first: the byte 0xA7 becomes "a7".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

bool Sha256OfFile(const std::string& path, std::string* hex, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  Sha256 hash;
  // A 1 MiB buffer is reused for every read.
  std::vector<char> buffer(1 << 20);
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) hash.Update(buffer.data(), n);
  // fread returns 0 both at the end and on an error; ferror tells them apart, so a read error
  // never passes as the hash of a shorter file.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  *hex = hash.HexDigest();
  return true;
}
