#include "page/page_security.hpp"
#include "page/page_digest.hpp"

#include <algorithm>
#include <cctype>

namespace tw::page {
namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Position of `needle` (lower case) in `hay` from `from`, ignoring ASCII case.
size_t ifind(std::string_view hay, std::string_view needle, size_t from) {
  if (needle.empty() || hay.size() < needle.size()) return std::string_view::npos;
  for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
    bool same = true;
    for (size_t j = 0; j < needle.size() && same; ++j) same = lower(hay[i + j]) == needle[j];
    if (same) return i;
  }
  return std::string_view::npos;
}

// True when the start tag's text (between "<script" and ">") has a src attribute.
bool has_src_attribute(std::string_view tag) {
  for (size_t at = ifind(tag, "src", 0); at != std::string_view::npos; at = ifind(tag, "src", at + 1)) {
    const bool starts_name = at == 0 || std::isspace(static_cast<unsigned char>(tag[at - 1]));
    size_t after = at + 3;
    while (after < tag.size() && std::isspace(static_cast<unsigned char>(tag[after]))) ++after;
    const bool ends_name = after >= tag.size() || tag[after] == '=' || tag[after] == '/';
    if (starts_name && ends_name) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> inline_script_hashes(std::string_view html) {
  std::vector<std::string> out;
  size_t pos = 0;
  while ((pos = ifind(html, "<script", pos)) != std::string_view::npos) {
    const size_t name_end = pos + 7;
    // "<scripts>" or "<script-x>" are other elements.
    if (name_end < html.size() && !std::isspace(static_cast<unsigned char>(html[name_end])) &&
        html[name_end] != '>' && html[name_end] != '/') {
      pos = name_end;
      continue;
    }
    const size_t tag_end = html.find('>', name_end);
    if (tag_end == std::string_view::npos) break;
    const size_t close = ifind(html, "</script", tag_end + 1);
    if (close == std::string_view::npos) break;
    if (!has_src_attribute(html.substr(name_end, tag_end - name_end))) {
      out.push_back("'sha256-" + sha256_base64(html.substr(tag_end + 1, close - tag_end - 1)) + "'");
    }
    pos = close + 8;
  }
  return out;
}

std::string content_security_policy(std::span<const std::string> inline_script_sources) {
  std::string script_src = "script-src 'self'";
  for (size_t i = 0; i < inline_script_sources.size(); ++i) {
    const auto seen = inline_script_sources.subspan(0, i);
    if (std::find(seen.begin(), seen.end(), inline_script_sources[i]) != seen.end()) continue;  // once each
    script_src += ' ';
    script_src += inline_script_sources[i];
  }
  return "default-src 'self'; " + script_src +
         "; style-src 'self' 'unsafe-inline'; font-src 'self'; connect-src 'self'; img-src 'self' data: https://" +
         std::string(kWorkshopImageHost) + "; " + std::string(kLockdownDirectives);
}

std::string inject_head_script(std::string_view html, std::string_view script) {
  const std::string element = "<script>" + std::string(script) + "</script>";
  size_t at = 0;
  for (size_t head = ifind(html, "<head", 0); head != std::string_view::npos; head = ifind(html, "<head", head + 5)) {
    const size_t after = head + 5;
    // "<header>" is not the head.
    if (after < html.size() && html[after] != '>' && !std::isspace(static_cast<unsigned char>(html[after]))) continue;
    const size_t end = html.find('>', after);
    if (end != std::string_view::npos) at = end + 1;
    break;
  }
  std::string out;
  out.reserve(html.size() + element.size());
  out.append(html.substr(0, at));
  out.append(element);
  out.append(html.substr(at));
  return out;
}

}  // namespace tw::page
