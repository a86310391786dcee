#include "bridge/shell_script.hpp"

#include "app/json.hpp"
#include "page/assets.hpp"

namespace tw::bridge {
namespace {

// The settings as a JavaScript expression that is also safe inside an HTML <script> element:
// "<" is escaped (no "</script>" or "<!--"), and so are the two line separators that older
// engines do not accept inside a string literal. Bytes that are not UTF-8 become U+FFFD.
std::string settings_expression(const ShellScriptOptions& options) {
  Json settings = Json::object();
  settings["version"] = options.version;
  settings["gameMode"] = options.game_mode;
  if (options.transport.kind == Transport::Kind::Window) {
    settings["transport"] = "window";
    settings["handler"] = kWindowMessageHandler;
  } else {
    settings["transport"] = "loopback";
    settings["host"] = options.transport.loopback.host_name;
    settings["browserWindow"] = options.transport.loopback.browser_window;
  }
  const std::string json = settings.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string out = "(";
  out.reserve(json.size() + 16);
  for (size_t i = 0; i < json.size(); ++i) {
    if (json[i] == '<') {
      out += "\\u003c";
    } else if (json.compare(i, 3, "\xE2\x80\xA8") == 0 || json.compare(i, 3, "\xE2\x80\xA9") == 0) {
      out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += json[i];
    }
  }
  return out + ")";
}

}  // namespace

Transport devhost_transport() { return loopback_transport({}); }

Transport loopback_transport(const LoopbackFeatures& features) {
  return {.kind = Transport::Kind::Loopback, .loopback = features};
}

Transport window_transport() { return {.kind = Transport::Kind::Window, .loopback = {}}; }

std::optional<std::string> fill_shell_script(std::string_view built, const ShellScriptOptions& options) {
  const size_t at = built.find(kShellSettingsName);
  if (at == std::string_view::npos || built.find(kShellSettingsName, at + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  std::string out(built.substr(0, at));
  out += settings_expression(options);
  out += built.substr(at + kShellSettingsName.size());
  return out;
}

std::string shell_script(const ShellScriptOptions& options) {
  if (const page::Asset* built = page::find_asset(kShellScriptPath)) {
    if (auto script = fill_shell_script(built->text(), options)) return std::move(*script);
  }
  return {};
}

}  // namespace tw::bridge
