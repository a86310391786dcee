/*
 * Turns environment text into the outbound hosts and request limits. Each variable that is set and
 * usable replaces one field of the Endpoints passed in by value, and the other fields keep what
 * the caller gave. Text that does not parse is dropped without an error.
 */
#include "app/config/endpoints.hpp"

#include <charconv>

namespace tw::app {

std::string base_url(std::string_view url) {
  while (url.ends_with('/')) url.remove_suffix(1);
  return std::string(url);
}

Endpoints with_environment_overrides(Endpoints base,
                                     const std::function<std::optional<std::string>(std::string_view)>& variable) {
  const auto apply = [&variable](std::string_view name, std::string& target) {
    const std::optional<std::string> value = variable(name);
    if (value && !value->empty()) target = base_url(*value);
  };
  apply("TW_BATTLEMETRICS_URL", base.battlemetrics);
  apply("TW_WORKSHOP_URL", base.workshop);
  if (const auto limits = variable("TW_DIRECTORY_LIMITS")) {
    if (auto parsed = parse_directory_limits(*limits)) base.directory_limits = parsed;
  }
  return base;
}

std::optional<DirectoryLimits> parse_directory_limits(std::string_view text) {
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view part) -> std::optional<uint32_t> {
    uint32_t n = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    // The whole part must be a number that fits 32 bits: "5/60" gives 5 and 60, while "/60",
    // "5/60s", "5/60/1" and "0/60" are refused.
    if (ec != std::errc() || end != part.data() + part.size() || n == 0) return std::nullopt;
    return n;
  };
  const auto per_second = number(text.substr(0, slash));
  const auto per_minute = number(text.substr(slash + 1));
  if (!per_second || !per_minute) return std::nullopt;
  return DirectoryLimits{*per_second, *per_minute};
}

}  // namespace tw::app
