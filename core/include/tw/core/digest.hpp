// Digests and random bytes from the cryptography library of this build (OpenSSL on Linux, the
// system's CNG on Windows, where no OpenSSL is shipped for the cross compiler).
//
// Thread safety: a Sha512 belongs to one caller; the free functions are safe on any thread.
#pragma once

#include <array>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tw::core {

// SHA-512 over data handed in pieces.
class Sha512 {
 public:
  Sha512();
  ~Sha512();
  Sha512(const Sha512&) = delete;
  Sha512& operator=(const Sha512&) = delete;

  // False when the library could not set up the digest; update and finish then do nothing.
  bool ready() const;
  void update(std::span<const unsigned char> bytes);
  std::array<unsigned char, 64> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::array<unsigned char, 32> sha256(std::string_view bytes);

// Fills `out` from the system's cryptographic random source. Error: the library's text.
std::expected<void, std::string> random_bytes(std::span<unsigned char> out);

// Lower-case hexadecimal of `bytes`.
std::string to_hex(std::span<const unsigned char> bytes);

}  // namespace tw::core
