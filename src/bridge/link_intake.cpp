#include "bridge/link_intake.hpp"

namespace tw::bridge {
namespace {
constexpr std::string_view kReforgerScheme = "reforger://";      // 11 bytes
constexpr std::string_view kTwlauncherScheme = "twlauncher://";  // 13 bytes

void emit_link(const std::string& url, app::EventSink& sink) {
  Json payload = Json::object();
  payload["url"] = url;
  sink.emit(kDeepLinkEvent, payload);
}
}  // namespace

bool is_program_link(std::string_view candidate) {
  // starts_with implies the length floor; it is spelled out because it is part of the rule.
  return (candidate.size() >= kReforgerScheme.size() && candidate.starts_with(kReforgerScheme)) ||
         (candidate.size() >= kTwlauncherScheme.size() && candidate.starts_with(kTwlauncherScheme));
}

void intake_links(std::span<const std::string> candidates, app::EventSink& sink) {
  for (const auto& candidate : candidates) {
    if (is_program_link(candidate)) emit_link(candidate, sink);
  }
}

void forward_links(std::span<const std::string> urls, app::EventSink& sink) {
  for (const auto& url : urls) emit_link(url, sink);
}

void handle_second_instance(std::span<const std::string> args, const std::function<void()>& raise_window,
                            app::EventSink& sink) {
  if (raise_window) raise_window();
  intake_links(args, sink);
}

}  // namespace tw::bridge
