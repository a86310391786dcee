/*
 * Splices the switched-on traces into the embedded trace program before the window injects it,
 * then filters and formats the messages that program sends back, using the same switches both
 * times.
 */
#include "shell/page_trace.hpp"

#include "app/json.hpp"
#include "page/assets.hpp"

namespace tw::shell {
namespace {

// Page text can hold line breaks and quotes; dumping it without indentation escapes them, so the
// result stays on one line. Invalid UTF-8 is replaced instead of throwing.
std::string json_string(const std::string& text) { return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::optional<std::string> fill_trace_script(std::string_view built, const PageTraces& traces) {
  const size_t at = built.find(kTraceSettingsName);
  // The second search starts one past the first hit, so both a missing and a repeated name are
  // refused.
  if (at == std::string_view::npos || built.find(kTraceSettingsName, at + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  Json settings = Json::object();
  settings["handler"] = kTraceMessageHandler;
  settings["pageText"] = traces.page_text;
  settings["input"] = traces.input;
  settings["pad"] = traces.pad;
  settings["startup"] = traces.startup;
  std::string out(built.substr(0, at));
  // In parentheses the braces read as an object even at the start of a statement, where bare ones
  // would open a block.
  out += "(" + settings.dump() + ")";
  out += built.substr(at + kTraceSettingsName.size());
  return out;
}

std::optional<std::string> trace_script(const PageTraces& traces) {
  if (!traces.any()) return std::nullopt;
  const page::Asset* built = page::find_asset(kTraceScriptPath);
  return built ? fill_trace_script(built->text(), traces) : std::nullopt;
}

std::optional<TraceLine> PageTraceReader::read(std::string_view kind, std::string text) {
  if (kind == "page-text" && traces_.page_text) {
    // The remembered text starts empty, so an empty first report is dropped too.
    if (text == last_page_text_) return std::nullopt;
    // Built before the move below, which leaves `text` unspecified.
    TraceLine line{"page-text", json_string(text)};
    last_page_text_ = std::move(text);
    return line;
  }
  if ((kind == "page-focus" || kind == "page-probe") && traces_.page_text) return TraceLine{std::string(kind), json_string(text)};
  if ((kind == "input-to-frame" || kind == "page-mark") && traces_.input) return TraceLine{std::string(kind), std::move(text)};
  if (kind == "page-timing" && traces_.startup) return TraceLine{std::string(kind), std::move(text)};
  return std::nullopt;
}

}  // namespace tw::shell
