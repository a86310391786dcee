// What the loopback server serves for the page: the page's files, embedded in the executable
// like the window's (or, with the devhost's --ui-dir, read from a built page folder on each
// request, for working on the page), with the shell script placed first in index.html's
// <head> so that `window.__TW_SHELL__` exists before any of the page's own scripts run. Every
// answer carries the window's content-security policy, with the inline scripts of the HTML
// admitted by hash.
// When there is no page at all, routes get a small built-in page with the shell script.
//
// Thread safety: `respond` may be called from any thread (it only reads).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tw::loopback {

// The built-in page for a build without one.
std::string page_html(std::string_view shell_script);

struct PageResponse {
  std::string mime;
  std::string body;
  std::string policy;  // Content-Security-Policy
};

class PageSource {
 public:
  PageSource(std::string shell_script, std::optional<std::filesystem::path> ui_dir)
      : shell_script_(std::move(shell_script)), ui_dir_(std::move(ui_dir)) {}

  // The answer for the URL path `path` (query removed), or nothing (404).
  std::optional<PageResponse> respond(std::string_view path) const;

 private:
  std::string shell_script_;
  std::optional<std::filesystem::path> ui_dir_;
};

}  // namespace tw::loopback
