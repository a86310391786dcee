// Dispatcher: the page-to-native half of the bridge. It looks a command up by name, reads the
// arguments as the command declares them, runs the handler where the command says (main-thread
// commands on the executor, task commands each on a worker of their own) and hands the
// handler's result or error string to `reply`.
//
// Messages of the bridge itself:
//   "Unknown command: NAME"
//   "Invalid arguments of command `NAME`: expected an object, got KIND"
//   "Invalid argument `ARG` of command `NAME`: missing"
//   "Invalid argument `ARG` of command `NAME`: expected KIND, got KIND"
//   "Invalid argument `ARG` of command `NAME`: <the argument reader's own text>"
//   "Command `NAME` failed (<exception text>)"      a handler threw; the process carries on
//   "Cannot start command `NAME` (<reason>)"        no worker could be started
// A nullable argument ("string or null", "boolean or null", "object or null") that is absent is
// taken as null: the page's JSON encoder drops members whose value is undefined.
//
// Thread safety: `invoke` may be called from any thread; `reply` is called exactly once, on
// the calling thread for refusals, otherwise on the thread that ran the handler.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "bridge/command_table.hpp"
#include "bridge/executor.hpp"
#include "app/task_runner.hpp"

namespace tw::bridge {

class Dispatcher {
 public:
  Dispatcher(CommandTable& table, app::SharedState& state, MainThreadExecutor& main_thread, app::TaskRunner& tasks);

  // `args` is the call's JSON object; null (the default of Json) stands for "no arguments".
  void invoke(std::string_view command, const Json& args, std::function<void(CommandResult)> reply);

 private:
  CommandTable& table_;
  app::SharedState& state_;
  MainThreadExecutor& main_thread_;
  app::TaskRunner& tasks_;
};

// Runs `work` as the dispatcher runs a handler: an exception becomes "Command `NAME` failed
// (<text>)". For native callers that call a command's function themselves.
template <class Work>
auto run_guarded(std::string_view name, Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (...) {
    return std::unexpected("Command `" + std::string(name) + "` failed (" + exception_text(std::current_exception()) +
                           ")");
  }
}

// A command run on the calling thread as the dispatcher would run it: its arguments read,
// then its handler, guarded. For tests and tools that have no executor.
CommandResult call_now(const Command& command, app::SharedState& state, const Json& args);

}  // namespace tw::bridge
