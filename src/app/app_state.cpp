#include "app/app_state.hpp"

#include "app/shared_state.hpp"

namespace tw::app {

Json app_state_json(const SharedState& state) {
  const auto steam = state.steam.get();
  Json j = Json::object();
  j["config"] = to_json(state.config.snapshot());
  j["steam"] = steam ? to_json(*steam) : Json(nullptr);
  j["firstRun"] = state.first_run;
  j["version"] = kAppVersion;
  return j;
}

}  // namespace tw::app
