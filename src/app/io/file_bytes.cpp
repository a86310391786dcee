#include "app/io/file_bytes.hpp"

#include <cerrno>
#include <fstream>
#include <system_error>

namespace tw::app {
namespace {

// The stream library reports failures through errno on the systems we build for; a stream that
// failed without setting it still gets a readable text.
std::string last_error(const char* fallback) {
  const int err = errno;
  return err != 0 ? std::generic_category().message(err) : std::string(fallback);
}

}  // namespace

std::expected<std::string, std::string> read_file_bytes(const std::filesystem::path& path) {
  // A FIFO or a device in place of a file would block the reader or never end.
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    return std::unexpected("not a regular file");
  }
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(last_error("cannot open file"));
  std::string bytes;
  char block[64 * 1024];
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    bytes.append(block, static_cast<size_t>(in.gcount()));
    if (!in) break;
  }
  if (in.bad()) return std::unexpected(last_error("read error"));
  return bytes;
}

std::expected<void, std::string> write_file_bytes(const std::filesystem::path& path, std::string_view bytes) {
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(last_error("cannot create file"));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return std::unexpected(last_error("write error"));
  return {};
}

}  // namespace tw::app
