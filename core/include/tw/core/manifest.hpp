// Per-file manifests of an installed addon (`<file>_manifest.json`): the expected size and
// SHA-512 digest of one data file, plus fragment records the launcher only validates for shape.
// `check_manifest_data` compares an opened file with its manifest; it never changes anything.
//
// Plain functions with no shared state; safe on any thread, several calls at once.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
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

// A data file opened for a check: its length when opened, and sequential reads. How a file is
// opened (never blocking on a FIFO, never following a link) is the platform's business:
// `tw::platform::check_manifest_file` opens the file and hands it here.
class DataSource {
 public:
  virtual ~DataSource() = default;
  virtual uint64_t size() const = 0;
  // Reads up to `into.size()` bytes; 0 means the end. A failure is an AddonError of kind Io.
  virtual std::expected<size_t, AddonError> read(std::span<unsigned char> into) = 0;
};

// Told of every read of a check, so a caller can show progress and stop a long one.
class ReadObserver {
 public:
  virtual ~ReadObserver() = default;
  // `bytes` were just read. Answering false stops the check with an Io error "cancelled".
  virtual bool on_read(size_t bytes) = 0;
};

// A DataSource that reports each read of `inner` to `observer`.
class ObservedSource final : public DataSource {
 public:
  ObservedSource(DataSource& inner, ReadObserver& observer) : inner_(inner), observer_(observer) {}
  uint64_t size() const override { return inner_.size(); }
  std::expected<size_t, AddonError> read(std::span<unsigned char> into) override {
    auto n = inner_.read(into);
    if (n && !observer_.on_read(*n)) return std::unexpected(AddonError::io("cancelled"));
    return n;
  }

 private:
  DataSource& inner_;
  ReadObserver& observer_;
};

// Checks an opened data file against `manifest`:
//   - manifest size is not 0 and differs from the file's length: SizeMismatch (nothing is read);
//   - manifest sha512 is empty: Ok;
//   - otherwise the file's SHA-512 (read sequentially in 1 MiB blocks through one buffer) as
//     lower-case hex is compared with sha512 ignoring ASCII case: Ok or Sha512Mismatch.
// A read failure is passed on.
std::expected<FileCheck, AddonError> check_manifest_data(DataSource& file, const Manifest& manifest);

}  // namespace tw::core
