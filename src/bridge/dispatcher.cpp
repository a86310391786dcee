#include "bridge/dispatcher.hpp"

#include <exception>
#include <memory>

#include "app/exception_text.hpp"

namespace tw::bridge {
namespace {

std::string kind_of(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    default: return "a value";
  }
}

bool nullable(ArgKind kind) {
  return kind == ArgKind::NullableString || kind == ArgKind::NullableBoolean || kind == ArgKind::NullableObject;
}

const char* expected_name(ArgKind kind) {
  switch (kind) {
    case ArgKind::String: return "a string";
    case ArgKind::NullableString: return "a string or null";
    case ArgKind::Number: return "a number";
    case ArgKind::Boolean: return "a boolean";
    case ArgKind::NullableBoolean: return "a boolean or null";
    case ArgKind::Array: return "an array";
    case ArgKind::Object: return "an object";
    case ArgKind::NullableObject: return "an object or null";
  }
  return "a value";
}

bool matches(ArgKind kind, const Json& v) {
  switch (kind) {
    case ArgKind::String: return v.is_string();
    case ArgKind::NullableString: return v.is_string() || v.is_null();
    case ArgKind::Number: return v.is_number();
    case ArgKind::Boolean: return v.is_boolean();
    case ArgKind::NullableBoolean: return v.is_boolean() || v.is_null();
    case ArgKind::Array: return v.is_array();
    case ArgKind::Object: return v.is_object();
    case ArgKind::NullableObject: return v.is_object() || v.is_null();
  }
  return false;
}

std::string invalid(const ArgSpec& arg, const Command& command, const std::string& why) {
  return "Invalid argument `" + arg.name + "` of command `" + command.name + "`: " + why;
}

std::string exception_text(std::exception_ptr e) { return app::exception_text(std::move(e), "unknown exception"); }

}  // namespace

std::expected<Json, std::string> check_arguments(const Command& command, const Json& args) {
  if (!args.is_null() && !args.is_object()) {
    return std::unexpected("Invalid arguments of command `" + command.name + "`: expected an object, got " +
                           kind_of(args));
  }
  Json checked = args.is_null() ? Json::object() : args;
  for (const ArgSpec& arg : command.args) {
    auto it = checked.find(arg.name);
    if (it == checked.end()) {
      if (arg.when_missing) {
        checked[arg.name] = *arg.when_missing;
        continue;
      }
      if (!nullable(arg.kind)) return std::unexpected(invalid(arg, command, "missing"));
      checked[arg.name] = nullptr;
      continue;
    }
    if (!matches(arg.kind, *it)) {
      return std::unexpected(
          invalid(arg, command, std::string("expected ") + expected_name(arg.kind) + ", got " + kind_of(*it)));
    }
    if (arg.check && !it->is_null()) {
      std::expected<void, std::string> ok;
      try {
        ok = arg.check(*it);
      } catch (...) {
        ok = std::unexpected(exception_text(std::current_exception()));
      }
      if (!ok) return std::unexpected(invalid(arg, command, ok.error()));
    }
  }
  return checked;
}

CommandResult run_handler(const Command& command, app::SharedState& state, const Json& checked_args) {
  try {
    return command.handler(state, Args(checked_args));
  } catch (...) {
    return std::unexpected("Command `" + command.name + "` failed (" + exception_text(std::current_exception()) +
                           ")");
  }
}

Dispatcher::Dispatcher(CommandTable& table, app::SharedState& state, MainThreadExecutor& main_thread,
                       app::TaskRunner& tasks)
    : table_(table), state_(state), main_thread_(main_thread), tasks_(tasks) {}

void Dispatcher::invoke(std::string_view name, const Json& args, std::function<void(CommandResult)> reply) {
  const Command* command = table_.find(name);
  if (!command) {
    reply(std::unexpected("Unknown command: " + std::string(name)));
    return;
  }
  auto checked = check_arguments(*command, args);
  if (!checked) {
    reply(std::unexpected(std::move(checked.error())));
    return;
  }

  // Shared so that a refusal to start the job can still answer the caller.
  auto shared_reply = std::make_shared<std::function<void(CommandResult)>>(std::move(reply));
  auto job = [command, &state = state_, checked_args = std::move(*checked), shared_reply] {
    CommandResult result = run_handler(*command, state, checked_args);
    try {
      (*shared_reply)(std::move(result));
    } catch (...) {
      // A failing transport has nobody left to tell; the worker must not die of it.
    }
  };
  try {
    if (command->runs_on == RunsOn::MainThread) {
      main_thread_.post(std::move(job));
    } else {
      tasks_.spawn(std::move(job));
    }
  } catch (...) {
    (*shared_reply)(std::unexpected("Cannot start command `" + command->name + "` (" +
                                    exception_text(std::current_exception()) + ")"));
  }
}

}  // namespace tw::bridge
