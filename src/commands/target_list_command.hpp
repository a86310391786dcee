// The shape shared by the commands that probe a list of servers (`ping_hosts`, `a2s_ping`):
// one array argument "targets", read by the bridge, then one result per target, answered as a
// JSON array of `to_json(result)`.
#pragma once

#include <string>
#include <type_traits>
#include <utility>

#include "app/shared_state.hpp"
#include "bridge/command_table.hpp"

namespace tw::commands {

// `read(const Json&)` gives the targets or the command's error; `run(platform, targets)` gives
// the results. Runs as a task: probing waits on the network.
template <class Read, class Run>
void add_target_list_command(bridge::CommandTable& table, std::string name, Read read, Run run) {
  struct TargetsArgs {
    typename std::invoke_result_t<Read&, const Json&>::value_type targets;
  };
  table.add(std::move(name), bridge::RunsOn::Task,
            {bridge::arg("targets", bridge::ArgKind::Array, &TargetsArgs::targets, read)},
            [run](app::SharedState& state, const TargetsArgs& args) { return run(*state.platform, args.targets); });
}

}  // namespace tw::commands
