// ZipWriter: writes one ZIP archive to a file (through libzip; zlib directly where there is
// no libzip). Every entry is a plain file
// entry compressed with DEFLATE (method 8) at zlib's default level (6), dated
// 1980-01-01 00:00:00 (the earliest MS-DOS date a ZIP header can hold, so equal content gives
// equal archives), with Unix mode 0644 of a regular file; no directory entries, no
// encryption, no comment.
//
// What is added is kept and the archive written only in finish(), so the entries' bytes stay in
// memory until then. Until it is complete the archive lives under a hidden temporary name beside
// the target (".<name>.part"), renamed to the target only by a finish() that succeeded: a failed
// or abandoned archive leaves no file a player could take for a whole one.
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
  // Opens an empty archive that finish() will write to `path` (replacing a file of that name).
  // The temporary is created now, so a folder that cannot be written to fails here. Error: the
  // system's or libzip's text; nothing is left behind.
  static std::expected<ZipWriter, std::string> create(const std::filesystem::path& path);

  ZipWriter(ZipWriter&& other) noexcept;
  ZipWriter& operator=(ZipWriter&&) = delete;
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;
  // Without a successful finish(), the temporary is removed and `path` is left as it was.
  ~ZipWriter();

  // Adds `bytes` under `name` ("folder/file" with forward slashes). Error: libzip's text; the
  // archive is unchanged and later entries can still be added.
  std::expected<void, std::string> add(std::string_view name, std::string bytes);

  // Compresses the entries, writes them with the central directory and renames the archive
  // to its target. Error: the system's or libzip's text ("No space left on device"), and no
  // file is left at the target or the temporary name. The writer can do nothing more
  // afterwards, whatever the outcome.
  std::expected<void, std::string> finish();

 private:
  struct State;
  explicit ZipWriter(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

// The temporary an archive for `path` is written to until it is complete: ".<name>.part" beside it.
std::filesystem::path zip_part_path(const std::filesystem::path& path);

}  // namespace tw::app
