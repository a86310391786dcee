/*
 * Takes a profile id from the command line to a started game. The id is checked on the caller's
 * thread, then one task activates the profile and launches the game, and the outcome comes back as
 * an expected value through a single callback. The windowless variant builds its own Runtime
 * around the same path and turns that callback into a blocking return by means of a promise.
 */
#include "runtime/profile_launch.hpp"

#include <future>
#include <memory>

#include "app/steam/library_shortcuts.hpp"
#include "app/profiles/profiles_store.hpp"
#include "app/config/endpoints.hpp"
#include "app/shared_state.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/executor.hpp"
#include "commands/launch.hpp"
#include "commands/profiles.hpp"
#include "runtime/runtime.hpp"
#include "tw/core/expected_macros.hpp"

namespace tw::runtime {

// The scan starts at 1 because the first argument is the program's own name, and the first match
// wins. In the "=" form, the extra 1 skips the "=", so an "=" with nothing after it gives an empty
// id.
std::optional<std::string> launch_profile_argument(std::span<const std::string> args) {
  const std::string flag = app::kLaunchProfileFlag;
  for (size_t i = 1; i < args.size(); ++i) {
    // The next argument is taken as the id whatever it looks like, even if it begins with dashes.
    if (args[i] == flag) return i + 1 < args.size() ? args[i + 1] : std::string();
    if (args[i].starts_with(flag + "=")) return args[i].substr(flag.size() + 1);
  }
  return std::nullopt;
}

Json profile_launch_failure(const std::string& id, const std::string& message) {
  return Json{{"id", id}, {"message", message}};
}

namespace {

// The two commands the page's Play without a server sends, called as functions: their records
// come back, not their JSON.
std::expected<void, std::string> activate_and_launch(app::SharedState& state, const std::string& id) {
  // Activation comes first and its error returns from here, so the game is not launched when the
  // profile could not be activated.
  TW_TRY_VOID(bridge::run_guarded("activate_profile", [&] { return commands::activate_profile(state, {id}); }));
  TW_TRY(const commands::LaunchOutcome launched, bridge::run_guarded("launch_game", [&] {
           return commands::launch_game(state, {.req = {.profileId = id}});
         }));
  // The command can complete and still carry a refusal in its record, so that is turned into an
  // error as well.
  if (!launched.result.ok) return std::unexpected(launched.result.error.value_or("Steam did not start"));
  return {};
}

}  // namespace

void launch_profile(app::SharedState& state, const std::string& id,
                    std::function<void(std::expected<void, std::string>)> done) {
  const std::string lead = "Cannot start the profile \"" + id + "\": ";
  if (!app::is_shortcut_safe_profile_id(id)) {
    done(std::unexpected(lead + "it is not a profile id"));
    return;
  }
  if (!app::find_profile(state.profiles.load(), id)) {
    done(std::unexpected(lead + "no stored profile has this id"));
    return;
  }
  // Shared so that a refusal to start the task can still answer the caller.
  auto finish = std::make_shared<std::function<void(std::expected<void, std::string>)>>(std::move(done));
  try {
    // `id` and `lead` are copied because the task may outlive this call; `state` is held by
    // reference and must outlive the task.
    state.tasks.spawn([&state, id, lead, finish] {
      auto launched = activate_and_launch(state, id);
      if (!launched) launched = std::unexpected(lead + launched.error());
      (*finish)(std::move(launched));
    });
  } catch (...) {
    (*finish)(std::unexpected(lead + "cannot start a task (" + bridge::exception_text(std::current_exception()) + ")"));
  }
}

namespace {

class NoEvents final : public app::EventSink {
 public:
  void emit(std::string_view, const Json&) override {}
};

}  // namespace

std::expected<void, std::string> launch_profile_without_window(std::unique_ptr<platform::Platform> platform,
                                                               const std::string& id) {
  // The sink and the executor are declared before the Runtime, which is given references to them,
  // so they are destroyed after it.
  NoEvents events;
  bridge::SerialExecutor main_thread;
  Runtime running(prepare(std::move(platform)),
                  {.endpoints = app::with_environment_overrides({}, platform::environment_variable)}, events,
                  main_thread);
  std::promise<std::expected<void, std::string>> outcome;
  launch_profile(running.state(), id,
                 [&outcome](std::expected<void, std::string> r) { outcome.set_value(std::move(r)); });
  // Blocks until `done` has run, which is why launch_profile has to answer on its refusal paths
  // too.
  auto result = outcome.get_future().get();
  // The task may still be inside set_value when the result arrives, and `outcome` is destroyed
  // before `running`, so the tasks must end here rather than in the Runtime's destructor.
  running.join_tasks();
  return result;
}

}  // namespace tw::runtime
