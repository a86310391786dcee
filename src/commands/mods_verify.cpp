// verify_mod, cancel_verify and repair_mod: the run and the quarantine are the library's
// (app/library/verify_run.hpp, app/library/quarantine.hpp).
#include "app/library/quarantine.hpp"
#include "app/library/verify_run.hpp"
#include "app/shared_state.hpp"
#include "commands/mods.hpp"

namespace tw::commands {

bridge::CommandResult verify_mod(app::SharedState& state, const std::string& guid) {
  auto outcome = app::run_verification(state, guid);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return app::to_json(*outcome);
}

bridge::CommandResult cancel_verify(app::SharedState& state, const std::string& guid) {
  return Json(app::cancel_verification(state, guid));
}

bridge::CommandResult repair_mod(app::SharedState& state, const std::string& guid) {
  auto repaired = app::repair_mod_copies(state, guid);
  if (!repaired) return std::unexpected(std::move(repaired.error()));
  return app::to_json(*repaired);
}

}  // namespace tw::commands
