#include "shell/trace.hpp"

#include <chrono>
#include <cstdio>
#include <string>

#include "tw/platform/platform.hpp"

namespace tw::shell {
namespace {
bool switched_on(std::string_view name) {
  const auto value = platform::environment_variable(name);
  return value && !value->empty() && *value != "0";
}

// Only a plain screen name can reach the page's address.
std::string screen_name(std::string_view name) {
  const auto value = platform::environment_variable(name);
  if (!value || value->empty() || value->size() > 32) return {};
  for (char c : *value)
    if (c < 'a' || c > 'z') return {};
  return *value;
}
}  // namespace

Trace Trace::from_environment() {
  return Trace{.startup = switched_on("TW_TRACE_STARTUP"), .page_text = switched_on("TW_TRACE_PAGE_TEXT"),
               .input = switched_on("TW_TRACE_INPUT"), .pad = switched_on("TW_TRACE_PAD"), .start_screen = screen_name("TW_TRACE_START_SCREEN")};
}

void Trace::line(std::string_view what, std::string_view detail) {
  const std::string text = "twlauncher-trace: " + std::string(what) + " " + std::string(detail) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void Trace::moment(std::string_view what) const {
  if (!startup) return;
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%lld.%06lld", static_cast<long long>(us / 1000000),
                static_cast<long long>(us % 1000000));
  line(what, stamp);
}

}  // namespace tw::shell
