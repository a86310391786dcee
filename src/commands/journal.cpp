#include "commands/journal.hpp"

#include "app/launch/launch_journal.hpp"
#include "app/profiles/revert.hpp"
#include "app/shared_state.hpp"

namespace tw::commands {

void register_journal(bridge::CommandTable& table) {
  using bridge::ArgKind;
  using bridge::RunsOn;
  table.add("get_last_good", RunsOn::MainThread, {{"dirName", ArgKind::String}},
            [](app::SharedState& state, const bridge::Args& args) -> bridge::CommandResult {
              return app::last_good_report(state, args.string("dirName"));
            });
  table.add("get_last_launch", RunsOn::MainThread, {},
            [](app::SharedState& state, const bridge::Args&) -> bridge::CommandResult {
              return app::latest_launch_report(state);
            });
  table.add("revert_to_last_good", RunsOn::Task, {{"dirName", ArgKind::String}},
            [](app::SharedState& state, const bridge::Args& args) -> bridge::CommandResult {
              return app::revert_to_last_good(state, args.string("dirName"));
            });
  table.add("undo_revert", RunsOn::Task, {},
            [](app::SharedState& state, const bridge::Args&) -> bridge::CommandResult { return app::undo_revert(state); });
}

}  // namespace tw::commands
