#include "tw/core/manifest.hpp"

#include <openssl/evp.h>

#include <memory>

#include "json_fields.hpp"

namespace tw::core {
namespace {

using detail::FieldReader;

// Digest reads go through one buffer of this size per check, so memory stays flat for any file.
constexpr size_t kReadBlock = 1024 * 1024;

bool decode_piece(const json::Value& v, std::string pointer, const json::Positions* pos, ManifestFragment& out,
                  std::string& error) {
  FieldReader r(v, std::move(pointer), pos, error);
  return r.string("sha512", out.sha512) && r.u64("size", out.size) && r.u64s("offsets", out.offsets);
}

struct DigestContextFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// SHA-512 of everything still readable from `file`, as lower-case hex.
std::expected<std::string, AddonError> sha512_hex(DataSource& file) {
  const std::unique_ptr<EVP_MD_CTX, DigestContextFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha512(), nullptr) != 1) {
    return std::unexpected(AddonError::io("SHA-512 digest unavailable"));
  }
  const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(kReadBlock);
  while (true) {
    const auto n = file.read(std::span(buffer.get(), kReadBlock));
    if (!n) return std::unexpected(std::move(n.error()));
    if (*n == 0) break;
    EVP_DigestUpdate(ctx.get(), buffer.get(), *n);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
    return std::unexpected(AddonError::io("SHA-512 digest unavailable"));
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(size_t{length} * 2, '\0');
  for (unsigned int i = 0; i < length; ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  return hex;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::expected<Manifest, std::string> parse_manifest(std::string_view bytes) {
  return detail::parse_document<Manifest>(
      bytes, [](const json::Value& root, const json::Positions* pos, Manifest& out, std::string& error) {
        FieldReader r(root, "", pos, error);
        return r.u32("version", out.version) && r.u64("size", out.size) && r.string("sha512", out.sha512) &&
               r.object("remainder", true,
                        [&](const json::Value& e, std::string p) {
                          return decode_piece(e, std::move(p), pos, out.remainder.emplace(), error);
                        }) &&
               r.objects("fragments", [&](const json::Value& e, std::string p) {
                 return decode_piece(e, std::move(p), pos, out.fragments.emplace_back(), error);
               });
      });
}

std::expected<FileCheck, AddonError> check_manifest_data(DataSource& file, const Manifest& manifest) {
  // Comparing sizes first means a file of the wrong size is never hashed.
  const uint64_t length = file.size();
  if (manifest.size != 0 && manifest.size != length) return FileCheck::size_mismatch(manifest.size, length);
  if (manifest.sha512.empty()) return FileCheck::ok();
  auto digest = sha512_hex(file);
  if (!digest) return std::unexpected(std::move(digest.error()));
  return equal_ignoring_ascii_case(*digest, manifest.sha512) ? FileCheck::ok() : FileCheck::sha512_mismatch();
}

}  // namespace tw::core
