/*
 * Registers or removes the join-link schemes through the platform, then records the outcome in the
 * configuration. The platform step comes first and an error there returns at once, so the recorded
 * flag changes only after the system accepted the change.
 */
#include "app/config/join_link_handler.hpp"

#include "app/shared_state.hpp"
#include "app/update/launcher_path.hpp"
#include "tw/core/expected_macros.hpp"

namespace tw::app {
namespace {

// The flag is updated in memory before write(), so that the saved configuration holds the new
// value. An error from either step goes back to the caller, although the platform's registration
// is already done by then.
std::expected<void, std::string> record_registered(SharedState& state, bool registered) {
  TW_TRY_VOID(state.config.update([&](AppConfig& c) { c.protocolRegistered = registered; }));
  TW_TRY_VOID(state.config.write());
  return {};
}

}  // namespace

std::expected<void, std::string> register_join_links(SharedState& state) {
  const auto exe = launcher_entry_point(*state.platform);
  if (!exe) return std::unexpected("Cannot resolve launcher path (" + exe.error() + ")");
  if (auto done = state.platform->register_url_schemes(kJoinLinkSchemes, *exe); !done) {
    return std::unexpected("Registry write blocked (" + done.error() + ")");
  }
  return record_registered(state, true);
}

std::expected<void, std::string> unregister_join_links(SharedState& state) {
  const auto exe = state.platform->executable_path();
  if (!exe) return std::unexpected("Cannot resolve launcher path (" + exe.error() + ")");
  if (auto done = state.platform->unregister_url_schemes(kJoinLinkSchemes); !done) {
    return std::unexpected("Registry delete blocked (" + done.error() + ")");
  }
  return record_registered(state, false);
}

}  // namespace tw::app
