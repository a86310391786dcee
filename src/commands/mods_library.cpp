// start_empty_library and suggest_library_dir: a library that copies nothing
// (app/library/empty_library.hpp).
#include "app/library/empty_library.hpp"
#include "app/shared_state.hpp"
#include "commands/mods.hpp"

namespace tw::commands {

bridge::CommandResult start_empty_library(app::SharedState& state, const std::string& new_dir) {
  if (auto made = app::make_empty_library(state, new_dir); !made) return std::unexpected(std::move(made.error()));
  return Json(nullptr);
}

bridge::CommandResult suggest_library_dir(app::SharedState& state) {
  const auto dir = app::suggested_library_dir();
  if (!dir) return Json(nullptr);
  return Json(state.platform->display_path(*dir));
}

}  // namespace tw::commands
