// start_empty_library and suggest_library_dir: a library that copies nothing
// (app/library/empty_library.hpp).
#include "app/library/empty_library.hpp"
#include "app/shared_state.hpp"
#include "commands/mods.hpp"

namespace tw::commands {

std::expected<void, std::string> start_empty_library(app::SharedState& state, const std::string& new_dir) {
  // The text goes on as the page sent it; checking it is left to make_empty_library, whose error
  // is returned unchanged.
  return app::make_empty_library(state, new_dir);
}

std::optional<std::string> suggest_library_dir(app::SharedState& state) {
  const auto dir = app::suggested_library_dir();
  if (!dir) return std::nullopt;
  // Converted to display text because the answer is meant for the page.
  return state.platform->display_path(*dir);
}

}  // namespace tw::commands
