// The command table: every command the page may call, by name, with how it runs and the
// arguments it takes. The bridge reads and checks the arguments before a handler runs, so a
// handler only ever sees arguments of the declared types.
//
// Thread safety: fill the table before serving; afterwards it is read-only.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/json.hpp"

namespace tw::app {
struct SharedState;
}

namespace tw::bridge {

enum class RunsOn { MainThread, Task };

using CommandResult = std::expected<Json, std::string>;

// The JSON kinds an argument may be declared with.
enum class ArgKind { String, NullableString, Number, Boolean, NullableBoolean, Array, Object, NullableObject };

struct ArgSpec {
  std::string name;
  ArgKind kind;
  // Optional deeper check of the value (for example reading it as an AppConfig); its error
  // text is wrapped in the bridge's argument error.
  std::function<std::expected<void, std::string>(const Json&)> check = {};
  // For an argument added after callers were written: the value it takes when missing, so a
  // call without it still runs. Without one, a missing argument is refused (a nullable one
  // is null).
  std::optional<Json> when_missing = std::nullopt;
};

// Arguments after checking: every declared argument is present with its declared kind (or its
// value for when it is missing).
class Args {
 public:
  explicit Args(const Json& object) : object_(object) {}
  const Json& operator[](std::string_view name) const { return object_.at(std::string(name)); }
  std::string string(std::string_view name) const { return (*this)[name].get<std::string>(); }
  const Json& json() const { return object_; }

 private:
  const Json& object_;
};

using Handler = std::function<CommandResult(app::SharedState&, const Args&)>;

struct Command {
  std::string name;
  RunsOn runs_on;
  std::vector<ArgSpec> args;
  Handler handler;
};

class CommandTable {
 public:
  void add(std::string name, RunsOn runs_on, std::vector<ArgSpec> args, Handler handler);
  const Command* find(std::string_view name) const;
  std::vector<std::string> names() const;
  // Every command as JSON, by name: [{name, runsOn, args: [{name, kind, optional}]}]. The page's
  // command list and the tests are checked against this, so the table stays the one list.
  Json describe() const;

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace tw::bridge
