// The Windows build hashes through the system's own cryptography (CNG): it is the digest library
// every Windows has, uses the processor's SHA extensions where present, and is what the system
// keeps patched. libsodium stays for the signature checks only.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// windows.h first: bcrypt.h relies on its types.
#include <bcrypt.h>

#include <algorithm>
#include <climits>
#include <string>

#include "tw/core/digest.hpp"

namespace tw::core {
namespace {

// Opening a provider is the costly step (it loads the algorithm's module), so each is opened once
// and shared: a provider handle may be used from any thread, and after its first opening it is
// never changed.
BCRYPT_ALG_HANDLE provider(const wchar_t* algorithm) {
  BCRYPT_ALG_HANDLE handle = nullptr;
  if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, 0))) return nullptr;
  return handle;
}

BCRYPT_ALG_HANDLE sha512_provider() {
  static const BCRYPT_ALG_HANDLE handle = provider(BCRYPT_SHA512_ALGORITHM);
  return handle;
}

BCRYPT_ALG_HANDLE sha256_provider() {
  static const BCRYPT_ALG_HANDLE handle = provider(BCRYPT_SHA256_ALGORITHM);
  return handle;
}

// Feeds any length: one call takes at most ULONG_MAX bytes.
bool hash_data(BCRYPT_HASH_HANDLE hash, std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    const size_t n = std::min<size_t>(bytes.size(), ULONG_MAX);
    if (!BCRYPT_SUCCESS(::BCryptHashData(hash, const_cast<PUCHAR>(bytes.data()), static_cast<ULONG>(n), 0))) {
      return false;
    }
    bytes = bytes.subspan(n);
  }
  return true;
}

}  // namespace

struct Sha512::State {
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash) ::BCryptDestroyHash(hash);
  }
};

Sha512::Sha512() : state_(std::make_unique<State>()) {
  // With no object buffer given, CNG allocates and frees the hash object itself.
  if (BCRYPT_ALG_HANDLE alg = sha512_provider();
      !alg || !BCRYPT_SUCCESS(::BCryptCreateHash(alg, &state_->hash, nullptr, 0, nullptr, 0, 0))) {
    state_->hash = nullptr;
  }
}

Sha512::~Sha512() = default;

bool Sha512::ready() const { return state_->hash != nullptr; }

void Sha512::update(std::span<const unsigned char> bytes) {
  if (state_->hash && !hash_data(state_->hash, bytes)) {
    // A hash CNG refused to take data into would give a wrong digest: give none instead.
    ::BCryptDestroyHash(state_->hash);
    state_->hash = nullptr;
  }
}

std::array<unsigned char, 64> Sha512::finish() {
  std::array<unsigned char, 64> digest{};
  if (state_->hash) {
    ::BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
    ::BCryptDestroyHash(state_->hash);  // a finished CNG hash takes no more data
    state_->hash = nullptr;
  }
  return digest;
}

std::array<unsigned char, 32> sha256(std::string_view bytes) {
  std::array<unsigned char, 32> digest{};
  BCRYPT_HASH_HANDLE hash = nullptr;
  BCRYPT_ALG_HANDLE alg = sha256_provider();
  if (!alg || !BCRYPT_SUCCESS(::BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0))) return digest;
  if (hash_data(hash, {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()})) {
    ::BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
  }
  ::BCryptDestroyHash(hash);
  return digest;
}

std::expected<void, std::string> random_bytes(std::span<unsigned char> out) {
  while (!out.empty()) {
    const size_t n = std::min<size_t>(out.size(), ULONG_MAX);
    const NTSTATUS status = ::BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) {
      return std::unexpected("random source failed (BCryptGenRandom status " + std::to_string(status) + ")");
    }
    out = out.subspan(n);
  }
  return {};
}

}  // namespace tw::core
