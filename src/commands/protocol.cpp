#include "commands/protocol.hpp"

#include "app/config/join_link_handler.hpp"
#include "app/shared_state.hpp"

namespace tw::commands {

bridge::CommandResult register_protocol(app::SharedState& state) {
  if (auto done = app::register_join_links(state); !done) return std::unexpected(std::move(done.error()));
  return Json(true);
}

bridge::CommandResult unregister_protocol(app::SharedState& state) {
  if (auto done = app::unregister_join_links(state); !done) return std::unexpected(std::move(done.error()));
  return Json(true);
}

void register_protocol(bridge::CommandTable& table) {
  using bridge::RunsOn;
  table.add("register_protocol", RunsOn::MainThread, {},
            [](app::SharedState& state, const bridge::Args&) { return register_protocol(state); });
  table.add("unregister_protocol", RunsOn::MainThread, {},
            [](app::SharedState& state, const bridge::Args&) { return unregister_protocol(state); });
}

}  // namespace tw::commands
