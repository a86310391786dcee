// The ZIP writer of builds without libzip: the same archive layout, written here with zlib's raw
// DEFLATE (local headers, data, central directory; no ZIP64, so at most 65,535 entries and
// 4 GiB, far beyond a diagnostics bundle).
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include "app/io/file_bytes.hpp"
#include "app/diagnostics/zip_writer.hpp"

namespace tw::app {
namespace {

// 1980-01-01 00:00:00 in MS-DOS fields (date: years since 1980 << 9 | month << 5 | day).
constexpr uint16_t kDosTime = 0;
constexpr uint16_t kDosDate = (0u << 9) | (1u << 5) | 1u;
constexpr int kDeflateLevel = 6;
// Made by Unix (3), ZIP format version 2.0, so readers take the mode from the high 16 bits of the
// external attributes: a regular file, rw-r--r--.
constexpr uint16_t kMadeByUnix20 = (3u << 8) | 20u;
constexpr uint16_t kNeeded20 = 20;
constexpr uint32_t kRegularFile0644 = 0100644u << 16;
constexpr uint16_t kUtf8Names = 1u << 11;
constexpr uint16_t kDeflate = 8;

void put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

std::expected<std::string, std::string> deflate_raw(const std::string& bytes) {
  z_stream z{};
  if (deflateInit2(&z, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return std::unexpected(std::string("zlib could not start compressing"));
  }
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  const auto written = z.total_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return std::unexpected(std::string("zlib could not compress an entry"));
  out.resize(written);
  return out;
}

struct Entry {
  std::string name;
  std::string bytes;
};

}  // namespace

std::filesystem::path zip_part_path(const std::filesystem::path& path) {
  std::filesystem::path name = ".";
  name += path.filename();
  name += ".part";
  return path.parent_path() / name;
}

struct ZipWriter::State {
  std::filesystem::path path;
  std::filesystem::path part;
  std::vector<Entry> entries;
  bool finished = false;
  bool placed = false;
  ~State() {
    if (!placed) {
      std::error_code ignored;
      std::filesystem::remove(part, ignored);
    }
  }
};

ZipWriter::ZipWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipWriter::ZipWriter(ZipWriter&& other) noexcept = default;
ZipWriter::~ZipWriter() = default;

std::expected<ZipWriter, std::string> ZipWriter::create(const std::filesystem::path& path) {
  auto state = std::make_unique<State>();
  state->path = path;
  state->part = zip_part_path(path);
  // A folder standing at the target's name would only refuse the final rename.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return std::unexpected(std::make_error_code(std::errc::is_a_directory).message());
  // Created now so that a folder that cannot be written to is reported at once.
  if (auto created = write_file_bytes(state->part, ""); !created) return std::unexpected(created.error());
  return ZipWriter(std::move(state));
}

std::expected<void, std::string> ZipWriter::add(std::string_view name, std::string bytes) {
  if (!state_ || state_->finished) return std::unexpected(std::string("archive already finished"));
  if (name.empty() || name.size() > 0xFFFF) return std::unexpected(std::string("Invalid argument"));
  if (state_->entries.size() >= 0xFFFF || bytes.size() >= 0xFFFFFFFFu) {
    return std::unexpected(std::string("Archive too large"));
  }
  state_->entries.push_back({std::string(name), std::move(bytes)});
  return {};
}

std::expected<void, std::string> ZipWriter::finish() {
  if (!state_ || state_->finished) return std::unexpected(std::string("archive already finished"));
  state_->finished = true;
  std::string archive;
  std::string central;
  for (const Entry& entry : state_->entries) {
    auto packed = deflate_raw(entry.bytes);
    if (!packed) return std::unexpected(packed.error());
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(entry.bytes.data()), static_cast<uInt>(entry.bytes.size())));
    if (archive.size() + packed->size() + entry.name.size() + 30 >= 0xFFFFFFFFu) {
      return std::unexpected(std::string("Archive too large"));
    }
    const auto offset = static_cast<uint32_t>(archive.size());
    put32(archive, 0x04034b50);
    put16(archive, kNeeded20);
    put16(archive, kUtf8Names);
    put16(archive, kDeflate);
    put16(archive, kDosTime);
    put16(archive, kDosDate);
    put32(archive, crc);
    put32(archive, static_cast<uint32_t>(packed->size()));
    put32(archive, static_cast<uint32_t>(entry.bytes.size()));
    put16(archive, static_cast<uint32_t>(entry.name.size()));
    put16(archive, 0);
    archive += entry.name;
    archive += *packed;

    put32(central, 0x02014b50);
    put16(central, kMadeByUnix20);
    put16(central, kNeeded20);
    put16(central, kUtf8Names);
    put16(central, kDeflate);
    put16(central, kDosTime);
    put16(central, kDosDate);
    put32(central, crc);
    put32(central, static_cast<uint32_t>(packed->size()));
    put32(central, static_cast<uint32_t>(entry.bytes.size()));
    put16(central, static_cast<uint32_t>(entry.name.size()));
    put16(central, 0);  // extra field
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, kRegularFile0644);
    put32(central, offset);
    central += entry.name;
  }
  const auto central_offset = static_cast<uint32_t>(archive.size());
  archive += central;
  put32(archive, 0x06054b50);
  put16(archive, 0);
  put16(archive, 0);
  put16(archive, static_cast<uint32_t>(state_->entries.size()));
  put16(archive, static_cast<uint32_t>(state_->entries.size()));
  put32(archive, static_cast<uint32_t>(central.size()));
  put32(archive, central_offset);
  put16(archive, 0);
  state_->entries.clear();

  // Written beside the target and renamed over it only when whole; the destructor removes a
  // part that failed.
  if (auto written = write_file_bytes(state_->part, archive); !written) return std::unexpected(written.error());
  std::error_code ec;
  std::filesystem::rename(state_->part, state_->path, ec);
  if (ec) return std::unexpected(ec.message());
  state_->placed = true;
  return {};
}

}  // namespace tw::app
