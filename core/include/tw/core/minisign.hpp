// Minisign public keys and signatures, and their verification (Ed25519 through libsodium).
//
// Public key: a two-line text file,
//   untrusted comment: <anything>
//   base64( "Ed" | key id (8 bytes) | Ed25519 public key (32 bytes) )      56 characters
// Signature (the text of a .minisig file), four lines:
//   untrusted comment: <anything>
//   base64( "Ed" or "ED" | key id (8 bytes) | Ed25519 signature (64 bytes) ) 100 characters
//   trusted comment: <text>
//   base64( Ed25519 signature over (the 64 signature bytes | <text>) )        88 characters
// "Ed" signs the file's bytes; "ED" signs the BLAKE2b-512 hash of the file. The untrusted
// comments carry no meaning and are not checked beyond their prefix.
//
// Pure functions; safe on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tw::core::minisign {

using KeyId = std::array<unsigned char, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<unsigned char, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED"
  KeyId key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;
  std::array<unsigned char, 64> global_signature{};
};

// Accepts the key in any of the forms it is handed around in: the bare 56-character key line,
// the whole .pub file text, or the base64 of the whole .pub file text (152 characters for a
// standard file). Surrounding white space is ignored.
std::expected<PublicKey, std::string> parse_public_key(std::string_view text);

// Reads the text of a .minisig file. Line ends may be "\n" or "\r\n"; a final line end is
// optional. Anything else out of shape is an error saying what.
std::expected<Signature, std::string> parse_signature(std::string_view text);

// Checks that `signature` was made by `key` over `data`: the key ids match, the file's
// signature verifies and so does the global signature over the trusted comment. The error says
// which of these failed.
std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                        std::span<const unsigned char> data);

// verify() for a prehashed ("ED") signature over data handed over in pieces, so that a large
// file need not be held in memory. Whole-file ("Ed") signatures cannot be checked this way.
class StreamVerifier {
 public:
  // Errors: the key ids differ; the signature is not prehashed.
  static std::expected<StreamVerifier, std::string> start(const PublicKey& key, const Signature& signature);
  StreamVerifier(StreamVerifier&&) noexcept;
  StreamVerifier& operator=(StreamVerifier&&) noexcept;
  ~StreamVerifier();

  void update(std::span<const unsigned char> data);
  // The result verify() would give for all the data handed over. Ends the verifier.
  std::expected<void, std::string> finish();

 private:
  struct State;
  StreamVerifier(const PublicKey& key, const Signature& signature);
  std::unique_ptr<State> state_;
};

// A key id as minisign prints it: 16 upper-case hex digits of the little-endian number.
std::string key_id_text(const KeyId& id);

}  // namespace tw::core::minisign
