#include "commands/journal.hpp"

#include "app/launch/launch_journal.hpp"
#include "app/profiles/revert.hpp"
#include "app/shared_state.hpp"

namespace tw::commands {
namespace {

// The crashed session, by the name of its log folder.
struct DirNameArgs {
  std::string dirName;
};

}  // namespace

void register_journal(bridge::CommandTable& table) {
  using bridge::arg;
  using bridge::ArgKind;
  using bridge::RunsOn;
  table.add("get_last_good", RunsOn::MainThread, {arg("dirName", ArgKind::String, &DirNameArgs::dirName)},
            [](app::SharedState& state, const DirNameArgs& args) { return app::last_good_report(state, args.dirName); });
  table.add("get_last_launch", RunsOn::MainThread,
            [](app::SharedState& state) { return app::latest_launch_report(state); });
  table.add("revert_to_last_good", RunsOn::Task, {arg("dirName", ArgKind::String, &DirNameArgs::dirName)},
            [](app::SharedState& state, const DirNameArgs& args) { return app::revert_to_last_good(state, args.dirName); });
  table.add("undo_revert", RunsOn::Task, [](app::SharedState& state) { return app::undo_revert(state); });
}

}  // namespace tw::commands
