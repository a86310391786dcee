#include "tw/core/manifest.hpp"

#include <memory>

#include "json_fields.hpp"
#include "tw/core/digest.hpp"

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

// SHA-512 of everything still readable from `file`, as lower-case hex.
std::expected<std::string, AddonError> sha512_hex(DataSource& file) {
  Sha512 digest;
  if (!digest.ready()) return std::unexpected(AddonError::io("SHA-512 digest unavailable"));
  const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(kReadBlock);
  while (true) {
    const auto n = file.read(std::span(buffer.get(), kReadBlock));
    if (!n) return std::unexpected(std::move(n.error()));
    if (*n == 0) break;
    digest.update(std::span<const unsigned char>(buffer.get(), *n));
  }
  return to_hex(digest.finish());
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
