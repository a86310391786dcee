#include "bridge/command_table.hpp"

namespace tw::bridge {
namespace {

// The names the page's TypeScript side uses for the kinds.
const char* kind_name(ArgKind kind) {
  switch (kind) {
    case ArgKind::String: return "string";
    case ArgKind::NullableString: return "nullableString";
    case ArgKind::Number: return "number";
    case ArgKind::Boolean: return "boolean";
    case ArgKind::NullableBoolean: return "nullableBoolean";
    case ArgKind::Array: return "array";
    case ArgKind::Object: return "object";
    case ArgKind::NullableObject: return "nullableObject";
  }
  return "unknown";
}

}  // namespace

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

Json CommandTable::describe() const {
  Json out = Json::array();
  for (const auto& [name, command] : commands_) {
    Json args = Json::array();
    for (const ArgSpec& arg : command.args) {
      // Optional: a caller may leave it out and still be served (a value stands in for it).
      args.push_back({{"name", arg.name}, {"kind", kind_name(arg.kind)}, {"optional", arg.when_missing.has_value()}});
    }
    out.push_back({{"name", name},
                   {"runsOn", command.runs_on == RunsOn::MainThread ? "mainThread" : "task"},
                   {"args", std::move(args)}});
  }
  return out;
}

}  // namespace tw::bridge
