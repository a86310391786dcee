#include "loopback/page.hpp"

#include <fstream>
#include <iterator>

#include "page/assets.hpp"
#include "page/mime_types.hpp"
#include "page/page_security.hpp"

namespace tw::loopback {
namespace {

namespace fs = std::filesystem;

fs::path on_disk(const fs::path& root, std::string_view url_path) { return root / fs::path(url_path.substr(1)); }

// True when `file` is a regular file whose real location is inside `root`: a link in the page
// folder that leads out of it is not served.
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

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string page_html(std::string_view shell_script) {
  std::string html;
  html += "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>TWLauncher</title>\n";
  html += "<script>\n";
  html += shell_script;
  html += "</script>\n</head>\n<body>\n<main id=\"app\"><h1>TWLauncher</h1>"
          "<p>Development host: this build carries no page.</p></main>\n</body>\n</html>\n";
  return html;
}

std::optional<PageResponse> PageSource::respond(std::string_view path) const {
  std::optional<std::string> resolved;
  std::optional<std::string> body;
  if (ui_dir_) {
    resolved = page::resolve_page_path(path, [this](std::string_view p) { return inside(*ui_dir_, on_disk(*ui_dir_, p)); });
    if (resolved) body = read_file(on_disk(*ui_dir_, *resolved));
  } else if (page::page_embedded()) {
    if (const page::Asset* asset = page::resolve_page_asset(path)) {
      resolved = std::string(asset->path);
      body = std::string(asset->text());
    }
  } else if (page::resolve_page_path(path, [](std::string_view p) { return p == page::kIndexPath; })) {
    PageResponse placeholder{"text/html; charset=utf-8", page_html(shell_script_), {}};
    placeholder.policy = page::content_security_policy(page::inline_script_hashes(placeholder.body));
    return placeholder;
  }
  if (!resolved || !body) return std::nullopt;

  PageResponse response{std::string(page::mime_type_for(*resolved)), std::move(*body), {}};
  if (response.mime.starts_with("text/html")) {
    response.body = page::inject_head_script(response.body, shell_script_);
    response.policy = page::content_security_policy(page::inline_script_hashes(response.body));
  } else {
    response.policy = page::content_security_policy();
  }
  return response;
}

}  // namespace tw::loopback
