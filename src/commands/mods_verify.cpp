// verify_mod, cancel_verify and repair_mod: the run and the quarantine are the library's
// (app/library/verify_run.hpp, app/library/quarantine.hpp).
#include "app/library/quarantine.hpp"
#include "app/library/verify_run.hpp"
#include "app/shared_state.hpp"
#include "commands/mods.hpp"

namespace tw::commands {

std::expected<app::VerifyResult, std::string> verify_mod(app::SharedState& state, const std::string& guid) {
  return app::run_verification(state, guid);
}

bool cancel_verify(app::SharedState& state, const std::string& guid) {
  return app::cancel_verification(state, guid);
}

std::expected<app::VerifyResult, std::string> repair_mod(app::SharedState& state, const std::string& guid) {
  return app::repair_mod_copies(state, guid);
}

}  // namespace tw::commands
