#include "bridge/command_table.hpp"

namespace tw::bridge {

// A second registration under the same name replaces the first: the table is filled once at
// start, and the last family to register a name wins, visibly, in one place (register_all).
void CommandTable::add(std::string name, RunsOn runs_on, std::vector<ArgSpec> args, Handler handler) {
  Command command{name, runs_on, std::move(args), std::move(handler)};
  commands_.insert_or_assign(std::move(name), std::move(command));
}

const Command* CommandTable::find(std::string_view name) const {
  const auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  out.reserve(commands_.size());
  for (const auto& [name, command] : commands_) out.push_back(name);
  return out;
}

}  // namespace tw::bridge
