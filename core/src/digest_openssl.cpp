#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "tw/core/digest.hpp"

namespace tw::core {

struct Sha512::State {
  EVP_MD_CTX* ctx = nullptr;
  ~State() { EVP_MD_CTX_free(ctx); }
};

Sha512::Sha512() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  if (state_->ctx && EVP_DigestInit_ex(state_->ctx, EVP_sha512(), nullptr) != 1) {
    EVP_MD_CTX_free(state_->ctx);
    state_->ctx = nullptr;
  }
}

Sha512::~Sha512() = default;

bool Sha512::ready() const { return state_->ctx != nullptr; }

void Sha512::update(std::span<const unsigned char> bytes) {
  if (state_->ctx) EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size());
}

std::array<unsigned char, 64> Sha512::finish() {
  std::array<unsigned char, 64> digest{};
  unsigned int length = 0;
  if (state_->ctx) EVP_DigestFinal_ex(state_->ctx, digest.data(), &length);
  return digest;
}

std::array<unsigned char, 32> sha256(std::string_view bytes) {
  std::array<unsigned char, 32> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

std::expected<void, std::string> random_bytes(std::span<unsigned char> out) {
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) == 1) return {};
  char text[256] = "random source failed";
  if (const unsigned long err = ERR_get_error(); err != 0) ERR_error_string_n(err, text, sizeof text);
  return std::unexpected(std::string(text));
}

}  // namespace tw::core
