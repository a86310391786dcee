#include "app/diagnostics/zip_writer.hpp"

#include <zip.h>

#include <cstdint>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "app/io/file_bytes.hpp"

namespace tw::app {
namespace {

// MS-DOS date and time fields of 1980-01-01 00:00:00.
//   time: bits 15-11 hour, 10-5 minute, 4-0 seconds / 2           -> 0
//   date: bits 15-9 years since 1980, 8-5 month, 4-0 day of month -> (0 << 9) | (1 << 5) | 1
constexpr uint16_t kDosTime = 0;
constexpr uint16_t kDosDate = (0u << 9) | (1u << 5) | 1u;

// zlib's default DEFLATE level. libzip's own default would be 9, the slowest, which buys
// little on log text.
constexpr uint32_t kDeflateLevel = 6;

// Unix external attributes sit in the high 16 bits: S_IFREG (0100000) | rw-r--r-- (0644).
constexpr uint32_t kRegularFile0644 = 0100644u << 16;

std::string error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

}  // namespace

std::filesystem::path zip_part_path(const std::filesystem::path& path) {
  std::filesystem::path name = ".";
  name += path.filename();
  name += ".part";
  return path.parent_path() / name;
}

struct ZipWriter::State {
  zip_t* archive = nullptr;
  std::filesystem::path target;
  std::filesystem::path part;
  bool placed = false;
  // The bytes libzip reads at finish(); unique_ptr keeps each buffer's address fixed.
  std::vector<std::unique_ptr<std::string>> buffers;
  ~State() {
    if (archive) zip_discard(archive);
    if (!placed) {
      std::error_code ignored;
      std::filesystem::remove(part, ignored);
    }
  }
};

ZipWriter::ZipWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::expected<ZipWriter, std::string> ZipWriter::create(const std::filesystem::path& path) {
  auto state = std::make_unique<State>();
  state->target = path;
  state->part = zip_part_path(path);
  // A folder standing at the target's name would only refuse the final rename.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return std::unexpected(std::make_error_code(std::errc::is_a_directory).message());
  // libzip only touches the file when it finishes; creating it now reports a folder that
  // cannot be written to at once.
  if (auto created = write_file_bytes(state->part, ""); !created) return std::unexpected(created.error());
  int code = 0;
  // libzip takes UTF-8 paths on every system.
  const std::u8string name = state->part.u8string();
  zip_t* archive = zip_open(reinterpret_cast<const char*>(name.c_str()), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) return std::unexpected(error_text(code));
  state->archive = archive;
  return ZipWriter(std::move(state));
}

ZipWriter::ZipWriter(ZipWriter&& other) noexcept = default;

ZipWriter::~ZipWriter() = default;

std::expected<void, std::string> ZipWriter::add(std::string_view name, std::string bytes) {
  zip_t* const archive = state_ ? state_->archive : nullptr;
  if (!archive) return std::unexpected(std::string("archive already finished"));
  auto buffer = std::make_unique<std::string>(std::move(bytes));
  zip_source_t* source = zip_source_buffer(archive, buffer->data(), buffer->size(), 0);
  if (!source) return std::unexpected(std::string(zip_strerror(archive)));
  const std::string entry(name);
  const zip_int64_t index = zip_file_add(archive, entry.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return std::unexpected(std::string(zip_strerror(archive)));
  }
  const auto i = static_cast<zip_uint64_t>(index);
  if (zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, kDeflateLevel) != 0 ||
      zip_file_set_dostime(archive, i, kDosTime, kDosDate, 0) != 0 ||
      zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, kRegularFile0644) != 0) {
    std::string text = zip_strerror(archive);
    zip_delete(archive, i);  // an added entry is undone by deleting it (the source goes with it)
    return std::unexpected(std::move(text));
  }
  state_->buffers.push_back(std::move(buffer));
  return {};
}

std::expected<void, std::string> ZipWriter::finish() {
  zip_t* const archive = state_ ? std::exchange(state_->archive, nullptr) : nullptr;
  if (!archive) return std::unexpected(std::string("archive already finished"));
  // libzip writes a temporary of its own beside the part file and removes it when it fails.
  if (zip_close(archive) != 0) {
    std::string text = zip_strerror(archive);
    zip_discard(archive);
    return std::unexpected(std::move(text));
  }
  std::error_code ec;
  std::filesystem::rename(state_->part, state_->target, ec);
  if (ec) return std::unexpected(ec.message());
  state_->placed = true;
  return {};
}

}  // namespace tw::app
