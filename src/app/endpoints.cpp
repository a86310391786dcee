#include "app/endpoints.hpp"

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
  return base;
}

}  // namespace tw::app
