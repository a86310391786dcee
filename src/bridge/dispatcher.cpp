#include "bridge/dispatcher.hpp"

#include <exception>
#include <memory>

#include "tw/core/expected_macros.hpp"

namespace tw::bridge {

CommandResult call_now(const Command& command, app::SharedState& state, const Json& args) {
  TW_TRY(const BoundCall call, command.bind(args));
  return run_guarded(command.name, [&] { return call(state); });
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
  auto call = command->bind(args);
  if (!call) {
    reply(std::unexpected(std::move(call.error())));
    return;
  }

  // Shared so that a refusal to start the job can still answer the caller.
  auto shared_reply = std::make_shared<std::function<void(CommandResult)>>(std::move(reply));
  auto job = [command, &state = state_, call = std::move(*call), shared_reply] {
    CommandResult result = run_guarded(command->name, [&] { return call(state); });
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
