#include <sodium.h>

#include "tw/core/digest.hpp"

namespace tw::core {

struct Sha512::State {
  crypto_hash_sha512_state ctx;
  bool ready = false;
};

Sha512::Sha512() : state_(std::make_unique<State>()) {
  state_->ready = sodium_init() >= 0 && crypto_hash_sha512_init(&state_->ctx) == 0;
}

Sha512::~Sha512() = default;

bool Sha512::ready() const { return state_->ready; }

void Sha512::update(std::span<const unsigned char> bytes) {
  if (state_->ready) crypto_hash_sha512_update(&state_->ctx, bytes.data(), bytes.size());
}

std::array<unsigned char, 64> Sha512::finish() {
  std::array<unsigned char, 64> digest{};
  if (state_->ready) crypto_hash_sha512_final(&state_->ctx, digest.data());
  return digest;
}

std::array<unsigned char, 32> sha256(std::string_view bytes) {
  std::array<unsigned char, 32> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return digest;
}

std::expected<void, std::string> random_bytes(std::span<unsigned char> out) {
  if (sodium_init() < 0) return std::unexpected(std::string("random source failed (libsodium did not start)"));
  randombytes_buf(out.data(), out.size());
  return {};
}

}  // namespace tw::core
