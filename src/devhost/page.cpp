#include "devhost/page.hpp"

namespace tw::devhost {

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
