#include "devhost/page.hpp"

#include <algorithm>
#include <cctype>

namespace tw::devhost {
namespace {

// Where the first "<head" (any case) opening tag ends, or npos.
size_t after_head_tag(std::string_view html) {
  constexpr std::string_view kTag = "<head";
  for (size_t i = 0; i + kTag.size() <= html.size(); ++i) {
    const bool match = std::equal(kTag.begin(), kTag.end(), html.begin() + static_cast<std::ptrdiff_t>(i),
                                  [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    if (!match) continue;
    const size_t next = i + kTag.size();
    // "<header" is not "<head".
    if (next < html.size() && html[next] != '>' && !std::isspace(static_cast<unsigned char>(html[next]))) continue;
    const size_t close = html.find('>', next);
    return close == std::string_view::npos ? std::string_view::npos : close + 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::string with_shell_script(std::string_view html, std::string_view shell_script) {
  size_t at = after_head_tag(html);
  if (at == std::string_view::npos) at = 0;
  std::string out;
  out.reserve(html.size() + shell_script.size() + 24);
  out.append(html.substr(0, at));
  out += "\n<script>\n";
  out.append(shell_script);
  out += "</script>\n";
  out.append(html.substr(at));
  return out;
}

std::string page_html(std::string_view shell_script) {
  std::string html;
  html += "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>TWLauncher</title>\n";
  html += "<script>\n";
  html += shell_script;
  html += "</script>\n</head>\n<body>\n<main id=\"app\"><h1>TWLauncher</h1>"
          "<p>Development host: the page is not built into this host yet.</p></main>\n</body>\n</html>\n";
  return html;
}

}  // namespace tw::devhost
