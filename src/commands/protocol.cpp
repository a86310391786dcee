#include "commands/protocol.hpp"

#include "app/update/launcher_path.hpp"
#include "app/shared_state.hpp"
#include "tw/core/expected_macros.hpp"

namespace tw::commands {
namespace {

bridge::CommandResult record_registered(app::SharedState& state, bool registered) {
  TW_TRY_VOID(state.config.update([&](app::AppConfig& c) { c.protocolRegistered = registered; }));
  TW_TRY_VOID(state.config.write());
  return Json(true);
}

}  // namespace

bridge::CommandResult register_protocol(app::SharedState& state) {
  const auto exe = app::launcher_entry_point(*state.platform);
  if (!exe) return std::unexpected("Cannot resolve launcher path (" + exe.error() + ")");
  if (auto done = state.platform->register_url_schemes(kJoinLinkSchemes, *exe); !done) {
    return std::unexpected("Registry write blocked (" + done.error() + ")");
  }
  return record_registered(state, true);
}

bridge::CommandResult unregister_protocol(app::SharedState& state) {
  const auto exe = state.platform->executable_path();
  if (!exe) return std::unexpected("Cannot resolve launcher path (" + exe.error() + ")");
  if (auto done = state.platform->unregister_url_schemes(kJoinLinkSchemes); !done) {
    return std::unexpected("Registry delete blocked (" + done.error() + ")");
  }
  return record_registered(state, false);
}

void register_protocol(bridge::CommandTable& table) {
  using bridge::RunsOn;
  table.add("register_protocol", RunsOn::MainThread, [](app::SharedState& state) { return register_protocol(state); });
  table.add("unregister_protocol", RunsOn::MainThread, unregister_protocol);
}

}  // namespace tw::commands
