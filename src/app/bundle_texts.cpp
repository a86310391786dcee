#include "app/bundle_texts.hpp"

#include <fstream>
#include <system_error>

namespace tw::app {
namespace fs = std::filesystem;

namespace {

// Characters that may follow a home folder when it is the start of a longer path or stands
// alone; a letter or digit would mean another folder ("/home/al" inside "/home/alice").
bool ends_path_part(char c) {
  const auto u = static_cast<unsigned char>(c);
  return !((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '_' || c == '-' ||
           c == '.' || u >= 0x80);
}

}  // namespace

std::string tilde_home(std::string text, std::string_view home) {
  while (home.size() > 1 && (home.back() == '/' || home.back() == '\\')) home.remove_suffix(1);
  if (home.size() <= 1) return text;
  std::string out;
  size_t from = 0;
  for (size_t at = text.find(home); at != std::string::npos; at = text.find(home, at + 1)) {
    const size_t end = at + home.size();
    // Not the tail of a longer name either ("/x/home/alice" is not the home folder).
    const bool starts = at == 0 || (ends_path_part(text[at - 1]) && text[at - 1] != '/' && text[at - 1] != '\\');
    if (!starts || (end < text.size() && !ends_path_part(text[end]))) continue;
    out.append(text, from, at - from);
    out += '~';
    from = end;
    at = end - 1;
  }
  if (from == 0) return text;
  out.append(text, from, std::string::npos);
  return out;
}

void tilde_home(Json& value, std::string_view home) {
  if (value.is_string()) {
    value = tilde_home(value.get<std::string>(), home);
  } else if (value.is_structured()) {
    for (auto& item : value) tilde_home(item, home);
  }
}

std::expected<LogTail, std::string> read_log_tail(const fs::path& path, uint64_t max_bytes) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) return std::unexpected(std::string("not a regular file"));
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::unexpected(std::string("cannot open"));
  const auto end = in.tellg();
  if (end < 0) return std::unexpected(std::string("cannot read"));
  LogTail tail;
  tail.total = static_cast<uint64_t>(end);
  const uint64_t start = tail.total > max_bytes ? tail.total - max_bytes : 0;
  in.seekg(static_cast<std::streamoff>(start));
  tail.bytes.resize(static_cast<size_t>(tail.total - start));
  in.read(tail.bytes.data(), static_cast<std::streamsize>(tail.bytes.size()));
  // A file the game is still writing (or truncating) is taken as far as it could be read.
  tail.bytes.resize(static_cast<size_t>(in.gcount()));
  if (in.bad()) return std::unexpected(std::string("cannot read"));
  return tail;
}

}  // namespace tw::app
