/*
 * Stores a port as one line of decimal text and reads it back strictly, so a damaged file counts
 * as no remembered port.
 */
#include "browser_window/window_port.hpp"

#include <charconv>
#include <fstream>
#include <string>

namespace tw::browser_window {

std::optional<int> remembered_port(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string text;
  if (!in || !std::getline(in, text)) return std::nullopt;
  int port = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  // The whole line must be the number: "8080x" stops before the end and is refused, as is 80,
  // below 1024.
  if (ec != std::errc() || end != text.data() + text.size() || port < 1024 || port > 65535) return std::nullopt;
  return port;
}

void remember_port(const std::filesystem::path& file, int port) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::trunc);
  out << port << "\n";
}

}  // namespace tw::browser_window
