#include "commands/protocol.hpp"

#include "app/config/join_link_handler.hpp"
#include "app/shared_state.hpp"
#include "tw/core/expected_macros.hpp"

namespace tw::commands {

std::expected<bool, std::string> register_protocol(app::SharedState& state) {
  TW_TRY_VOID(app::register_join_links(state));
  return true;
}

std::expected<bool, std::string> unregister_protocol(app::SharedState& state) {
  TW_TRY_VOID(app::unregister_join_links(state));
  return true;
}

void register_protocol(bridge::CommandTable& table) {
  using bridge::RunsOn;
  table.add("register_protocol", RunsOn::MainThread, [](app::SharedState& state) { return register_protocol(state); });
  table.add("unregister_protocol", RunsOn::MainThread, unregister_protocol);
}

}  // namespace tw::commands
