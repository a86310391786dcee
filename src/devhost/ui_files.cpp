#include "devhost/ui_files.hpp"

#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "devhost/page.hpp"

namespace tw::devhost {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return body;
}

// The path's segments, or nothing when one of them could step out of the root.
std::optional<std::vector<std::string_view>> safe_segments(std::string_view url_path) {
  std::vector<std::string_view> segments;
  while (!url_path.empty()) {
    const size_t slash = url_path.find('/');
    const std::string_view seg = url_path.substr(0, slash);
    url_path = slash == std::string_view::npos ? std::string_view() : url_path.substr(slash + 1);
    if (seg.empty()) continue;
    if (seg == "." || seg == ".." || seg.find('\\') != std::string_view::npos ||
        seg.find('\0') != std::string_view::npos) {
      return std::nullopt;
    }
    segments.push_back(seg);
  }
  return segments;
}

// True when `file` exists as a regular file whose real location is inside `root`.
bool inside(const fs::path& root, const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  const fs::path real_root = fs::canonical(root, ec);
  if (ec) return false;
  const fs::path real_file = fs::canonical(file, ec);
  if (ec) return false;
  const fs::path rel = real_file.lexically_relative(real_root);
  return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

std::string_view content_type_for(const fs::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".json") return "application/json";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  if (ext == ".png") return "image/png";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".ico") return "image/x-icon";
  if (ext == ".webp") return "image/webp";
  if (ext == ".woff2") return "font/woff2";
  if (ext == ".woff") return "font/woff";
  if (ext == ".ttf") return "font/ttf";
  return "application/octet-stream";
}

UiFiles::UiFiles(fs::path root, std::string shell_script) : root_(std::move(root)), shell_script_(std::move(shell_script)) {}

std::optional<UiFile> UiFiles::page() const {
  auto html = read_file(root_ / "index.html");
  if (!html) return std::nullopt;
  return UiFile{with_shell_script(*html, shell_script_), "text/html; charset=utf-8"};
}

std::optional<UiFile> UiFiles::get(std::string_view url_path) const {
  const auto segments = safe_segments(url_path);
  if (!segments) return std::nullopt;
  if (segments->empty() || (segments->size() == 1 && segments->front() == "index.html")) return page();

  fs::path file = root_;
  for (const std::string_view seg : *segments) file /= fs::path(std::string(seg));
  if (inside(root_, file)) {
    auto body = read_file(file);
    if (!body) return std::nullopt;
    return UiFile{std::move(*body), std::string(content_type_for(file))};
  }
  // A missing file is a 404; a route path is the page's to resolve.
  if (segments->back().find('.') != std::string_view::npos) return std::nullopt;
  return page();
}

}  // namespace tw::devhost
