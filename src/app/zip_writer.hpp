// ZipWriter: writes one ZIP archive to a file (through libzip; zlib directly where there is
// no libzip). Every entry is a plain file
// entry compressed with DEFLATE (method 8) at zlib's default level (6), dated
// 1980-01-01 00:00:00 (the earliest MS-DOS date a ZIP header can hold, so equal content gives
// equal archives), with Unix mode 0644 of a regular file; no directory entries, no
// encryption, no comment.
//
// What is added is kept and the archive written only in finish() (to a temporary file beside
// the target, renamed over it), so the entries' bytes stay in memory until then.
//
// Thread safety: one writer belongs to one caller.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>


namespace tw::app {

class ZipWriter {
 public:
  // Creates `path` (truncating a file of that name) and opens an empty archive on it. Error:
  // the system's or libzip's text.
  static std::expected<ZipWriter, std::string> create(const std::filesystem::path& path);

  ZipWriter(ZipWriter&& other) noexcept;
  ZipWriter& operator=(ZipWriter&&) = delete;
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;
  // Without finish(), nothing more is written: the file keeps what create() left.
  ~ZipWriter();

  // Adds `bytes` under `name` ("folder/file" with forward slashes). Error: libzip's text; the
  // archive is unchanged and later entries can still be added.
  std::expected<void, std::string> add(std::string_view name, std::string bytes);

  // Compresses the entries and writes them with the central directory. Error: libzip's text.
  // The writer can do nothing more afterwards, whatever the outcome.
  std::expected<void, std::string> finish();

 private:
  struct State;
  explicit ZipWriter(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace tw::app
