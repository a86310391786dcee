#include "commands/steam.hpp"

#include "app/config/app_state.hpp"
#include "app/shared_state.hpp"
#include "app/steam/steam_client.hpp"

namespace tw::commands {

app::AppState detect_steam(app::SharedState& state) {
  app::redetect_steam(state);
  return app::app_state(state);
}

void register_steam(bridge::CommandTable& table) {
  table.add("detect_steam", bridge::RunsOn::MainThread, detect_steam);
}

}  // namespace tw::commands
