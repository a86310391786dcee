// A minisign key made in the test, and prehashed ("ED") signatures with any trusted comment,
// so that the Windows build's tests need no minisign program. The Linux tests check the
// verifier against signatures of the minisign tool itself; these only have to be valid.
//
// Thread safety: a key is read-only once made.
#pragma once

#include <sodium.h>

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tw::test {

class TestSigner {
 public:
  TestSigner() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
    crypto_sign_keypair(public_key_.data(), secret_key_.data());
    randombytes_buf(key_id_.data(), key_id_.size());
  }

  // The .pub file's text.
  std::string public_text() const {
    return "untrusted comment: test key\n" + base64("Ed", public_key_.data(), public_key_.size()) + "\n";
  }

  // The .minisig file's text for `data`.
  std::string sign(std::string_view data, const std::string& trusted_comment) const {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, hash.data(), hash.size(), secret_key_.data());
    std::string global(signature.begin(), signature.end());
    global += trusted_comment;
    std::array<unsigned char, crypto_sign_BYTES> global_signature{};
    crypto_sign_detached(global_signature.data(), nullptr, reinterpret_cast<const unsigned char*>(global.data()),
                         global.size(), secret_key_.data());
    return "untrusted comment: test signature\n" + base64("ED", signature.data(), signature.size()) +
           "\ntrusted comment: " + trusted_comment + "\n" + encode(global_signature.data(), global_signature.size()) + "\n";
  }

 private:
  // base64(algorithm | key id | bytes)
  std::string base64(std::string_view algorithm, const unsigned char* bytes, size_t size) const {
    std::string raw(algorithm);
    raw.append(reinterpret_cast<const char*>(key_id_.data()), key_id_.size());
    raw.append(reinterpret_cast<const char*>(bytes), size);
    return encode(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  }
  static std::string encode(const unsigned char* bytes, size_t size) {
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.find('\0'));
    return text;
  }

  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key_{};
  std::array<unsigned char, 8> key_id_{};
};

}  // namespace tw::test
