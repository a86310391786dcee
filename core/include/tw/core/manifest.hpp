// Per-file manifests of an installed addon (`<file>_manifest.json`): the expected size and
// SHA-512 digest of one data file, plus fragment records the launcher only validates for shape.
// `check_manifest_file` compares a file on disk with its manifest; it never changes anything.
//
// Plain functions with no shared state; safe on any thread, several calls at once.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw/core/addons.hpp"

namespace tw::core {

// One fragment record: {"sha512": string, "size": u64, "offsets": [u64, ...]}, all optional.
struct ManifestFragment {
  std::string sha512;
  uint64_t size = 0;
  std::vector<uint64_t> offsets;
};

// The remainder record has the same keys as a fragment.
using ManifestRemainder = ManifestFragment;

// The document. Every key is optional; unknown keys are ignored.
//   "version"    u32, default 0     format version
//   "size"       u64, default 0     expected file size; 0 = no size check
//   "sha512"     string, default "" hexadecimal digest of the whole file, any case; "" = no check
//   "remainder"  object or null     (shape only)
//   "fragments"  array of objects   (shape only)
struct Manifest {
  uint32_t version = 0;
  uint64_t size = 0;
  std::string sha512;
  std::optional<ManifestRemainder> remainder;
  std::vector<ManifestFragment> fragments;
};

// Parses the bytes of a manifest file: a leading UTF-8 byte-order mark is skipped, then exactly
// one JSON object. A syntax error, a duplicate key or a value of the wrong type gives an error
// text naming the line and column.
std::expected<Manifest, std::string> parse_manifest(std::string_view bytes);

// The outcome of checking one file against its manifest.
struct FileCheck {
  enum class Kind { Ok, SizeMismatch, Sha512Mismatch, Missing };

  Kind kind = Kind::Ok;
  uint64_t expected = 0;  // SizeMismatch: the manifest's size
  uint64_t actual = 0;    // SizeMismatch: the file's length

  static FileCheck ok() { return {Kind::Ok}; }
  static FileCheck size_mismatch(uint64_t expected, uint64_t actual) { return {Kind::SizeMismatch, expected, actual}; }
  static FileCheck sha512_mismatch() { return {Kind::Sha512Mismatch}; }
  static FileCheck missing() { return {Kind::Missing}; }
  bool operator==(const FileCheck&) const = default;
};

// Checks the file at `path` against `manifest`:
//   - the file or a directory on its path does not exist: Missing;
//   - manifest size is not 0 and differs from the file's length: SizeMismatch (nothing is hashed);
//   - manifest sha512 is empty: Ok;
//   - otherwise the file's SHA-512 (read sequentially in 1 MiB blocks through one buffer) as
//     lower-case hex is compared with sha512 ignoring ASCII case: Ok or Sha512Mismatch.
// Any other failure to open, measure or read the file is an AddonError of kind Io.
std::expected<FileCheck, AddonError> check_manifest_file(const std::filesystem::path& path, const Manifest& manifest);

}  // namespace tw::core
