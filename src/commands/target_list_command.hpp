// The shape shared by the commands that probe a list of servers (`ping_hosts`, `a2s_ping`):
// one array argument "targets", checked by reading it, then one result per target, answered
// as a JSON array of `to_json(result)`.
#pragma once

#include <string>
#include <utility>

#include "app/shared_state.hpp"
#include "bridge/command_table.hpp"

namespace tw::commands {

// `read(const Json&)` gives the targets or the command's error; `run(platform, targets)` gives
// the results. Runs as a task: probing waits on the network.
template <class Read, class Run>
void add_target_list_command(bridge::CommandTable& table, std::string name, Read read, Run run) {
  table.add(std::move(name), bridge::RunsOn::Task,
            {{"targets", bridge::ArgKind::Array,
              [read](const Json& value) -> std::expected<void, std::string> {
                if (auto targets = read(value); !targets) return std::unexpected(targets.error());
                return {};
              }}},
            [read, run](app::SharedState& state, const bridge::Args& args) -> bridge::CommandResult {
              auto targets = read(args["targets"]);
              if (!targets) return std::unexpected(targets.error());
              Json out = Json::array();
              for (const auto& result : run(*state.platform, *targets)) out.push_back(to_json(result));
              return out;
            });
}

}  // namespace tw::commands
