#include "tw/core/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace tw::core::minisign {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
// A .minisig file is a few hundred bytes; the trusted comment is the only free text in it.
constexpr size_t kMaxSignatureText = 8192;
constexpr size_t kKeyBytes = 2 + 8 + 32;
constexpr size_t kSignatureBytes = 2 + 8 + 64;

bool ensure_sodium() {
  // Safe to call from many threads and more than once.
  return sodium_init() >= 0;
}

std::string_view trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n";
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// Strict standard base64 (with padding), nothing else in the text.
std::optional<std::vector<unsigned char>> base64(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
  size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::expected<PublicKey, std::string> decode_key_line(std::string_view line) {
  const auto bytes = base64(line);
  if (!bytes || bytes->size() != kKeyBytes) {
    return std::unexpected("Malformed minisign public key (not a base64 key of 42 bytes)");
  }
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return std::unexpected("Malformed minisign public key (unknown algorithm)");
  }
  PublicKey key;
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

std::expected<PublicKey, std::string> decode_key_file(std::string_view text) {
  const auto lines = split_lines(trim(text));
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) {
    return std::unexpected("Malformed minisign public key (expected a comment line and a key line)");
  }
  return decode_key_line(lines[1]);
}

}  // namespace

std::expected<PublicKey, std::string> parse_public_key(std::string_view text) {
  if (!ensure_sodium()) return std::unexpected("Cannot start the signature library");
  text = trim(text);
  if (text.starts_with(kUntrusted)) return decode_key_file(text);
  if (text.find_first_of("\r\n") == std::string_view::npos) {
    if (const auto whole = base64(text); whole && whole->size() != kKeyBytes) {
      const std::string file(whole->begin(), whole->end());
      if (std::string_view(file).starts_with(kUntrusted)) return decode_key_file(file);
    }
  }
  return decode_key_line(text);
}

std::expected<Signature, std::string> parse_signature(std::string_view text) {
  if (!ensure_sodium()) return std::unexpected("Cannot start the signature library");
  if (text.size() > kMaxSignatureText) return std::unexpected("Malformed signature (too long)");
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.ends_with('\r')) text.remove_suffix(1);
  const auto lines = split_lines(text);
  if (lines.size() != 4) return std::unexpected("Malformed signature (expected 4 lines, found " + std::to_string(lines.size()) + ")");
  if (!lines[0].starts_with(kUntrusted)) return std::unexpected("Malformed signature (no untrusted comment line)");
  if (!lines[2].starts_with(kTrusted)) return std::unexpected("Malformed signature (no trusted comment line)");

  const auto sig = base64(lines[1]);
  if (!sig || sig->size() != kSignatureBytes) return std::unexpected("Malformed signature (bad signature line)");
  Signature out;
  if ((*sig)[0] == 'E' && (*sig)[1] == 'd') {
    out.prehashed = false;
  } else if ((*sig)[0] == 'E' && (*sig)[1] == 'D') {
    out.prehashed = true;
  } else {
    return std::unexpected("Malformed signature (unknown algorithm)");
  }
  std::copy_n(sig->begin() + 2, 8, out.key_id.begin());
  std::copy_n(sig->begin() + 10, 64, out.signature.begin());
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));

  const auto global = base64(lines[3]);
  if (!global || global->size() != 64) return std::unexpected("Malformed signature (bad global signature line)");
  std::copy_n(global->begin(), 64, out.global_signature.begin());
  return out;
}

std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                        std::span<const unsigned char> data) {
  if (!ensure_sodium()) return std::unexpected("Cannot start the signature library");
  if (signature.key_id != key.key_id) {
    return std::unexpected("Signed by another key (key id " + key_id_text(signature.key_id) + ", expected " +
                           key_id_text(key.key_id) + ")");
  }
  int rc;
  if (signature.prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    rc = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data());
  } else {
    rc = crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(), key.key.data());
  }
  if (rc != 0) return std::unexpected(std::string("Signature verification failed (the file does not match its signature)"));

  std::vector<unsigned char> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) != 0) {
    return std::unexpected(std::string("Signature verification failed (the trusted comment was altered)"));
  }
  return {};
}

namespace {

std::expected<void, std::string> check_signatures(const PublicKey& key, const Signature& signature,
                                                  std::span<const unsigned char> signed_bytes) {
  if (crypto_sign_verify_detached(signature.signature.data(), signed_bytes.data(), signed_bytes.size(),
                                  key.key.data()) != 0) {
    return std::unexpected(std::string("Signature verification failed (the file does not match its signature)"));
  }
  std::vector<unsigned char> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) != 0) {
    return std::unexpected(std::string("Signature verification failed (the trusted comment was altered)"));
  }
  return {};
}

}  // namespace

struct StreamVerifier::State {
  PublicKey key;
  Signature signature;
  crypto_generichash_state hash;
};

StreamVerifier::StreamVerifier(const PublicKey& key, const Signature& signature)
    : state_(std::make_unique<State>(State{key, signature, {}})) {
  crypto_generichash_init(&state_->hash, nullptr, 0, crypto_generichash_BYTES_MAX);
}
StreamVerifier::StreamVerifier(StreamVerifier&&) noexcept = default;
StreamVerifier& StreamVerifier::operator=(StreamVerifier&&) noexcept = default;
StreamVerifier::~StreamVerifier() = default;

std::expected<StreamVerifier, std::string> StreamVerifier::start(const PublicKey& key, const Signature& signature) {
  if (!ensure_sodium()) return std::unexpected("Cannot start the signature library");
  if (signature.key_id != key.key_id) {
    return std::unexpected("Signed by another key (key id " + key_id_text(signature.key_id) + ", expected " +
                           key_id_text(key.key_id) + ")");
  }
  if (!signature.prehashed) {
    return std::unexpected(std::string("Signature is of the whole-file kind (sign with minisign without -l)"));
  }
  return StreamVerifier(key, signature);
}

void StreamVerifier::update(std::span<const unsigned char> data) {
  if (state_) crypto_generichash_update(&state_->hash, data.data(), data.size());
}

std::expected<void, std::string> StreamVerifier::finish() {
  if (!state_) return std::unexpected(std::string("Signature verification failed (nothing to check)"));
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&state_->hash, digest.data(), digest.size());
  const auto state = std::move(state_);
  return check_signatures(state->key, state->signature, digest);
}

std::string key_id_text(const KeyId& id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = id.size(); i-- > 0;) {
    out += kHex[id[i] >> 4];
    out += kHex[id[i] & 0xf];
  }
  return out;
}

}  // namespace tw::core::minisign
