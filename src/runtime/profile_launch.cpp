#include "runtime/profile_launch.hpp"

#include <future>
#include <memory>

#include "app/steam/library_shortcuts.hpp"
#include "app/profiles/profiles_store.hpp"
#include "app/config/endpoints.hpp"
#include "app/shared_state.hpp"
#include "bridge/executor.hpp"
#include "runtime/runtime.hpp"

namespace tw::runtime {

std::optional<std::string> launch_profile_argument(std::span<const std::string> args) {
  const std::string flag = app::kLaunchProfileFlag;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == flag) return i + 1 < args.size() ? args[i + 1] : std::string();
    if (args[i].starts_with(flag + "=")) return args[i].substr(flag.size() + 1);
  }
  return std::nullopt;
}

Json profile_launch_failure(const std::string& id, const std::string& message) {
  return Json{{"id", id}, {"message", message}};
}

void launch_profile(app::SharedState& state, bridge::Dispatcher& dispatcher, const std::string& id,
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
  auto finish = std::make_shared<std::function<void(std::expected<void, std::string>)>>(std::move(done));
  dispatcher.invoke("activate_profile", Json{{"id", id}}, [&dispatcher, id, lead, finish](bridge::CommandResult activated) {
    if (!activated) {
      (*finish)(std::unexpected(lead + activated.error()));
      return;
    }
    dispatcher.invoke("launch_game", Json{{"req", {{"profileId", id}}}}, [lead, finish](bridge::CommandResult launched) {
      if (!launched) {
        (*finish)(std::unexpected(lead + launched.error()));
      } else if (launched->value("ok", false) != true) {
        const auto error = launched->find("error");
        const bool has_text = error != launched->end() && error->is_string();
        (*finish)(std::unexpected(lead + (has_text ? error->get<std::string>() : std::string("Steam did not start"))));
      } else {
        (*finish)({});
      }
    });
  });
}

namespace {

class NoEvents final : public app::EventSink {
 public:
  void emit(std::string_view, const Json&) override {}
};

}  // namespace

std::expected<void, std::string> launch_profile_without_window(std::unique_ptr<platform::Platform> platform,
                                                               const std::string& id) {
  NoEvents events;
  bridge::SerialExecutor main_thread;
  Runtime running(prepare(std::move(platform)),
                  {.endpoints = app::with_environment_overrides({}, platform::environment_variable)}, events,
                  main_thread);
  std::promise<std::expected<void, std::string>> outcome;
  launch_profile(running.state(), running.dispatcher(), id,
                 [&outcome](std::expected<void, std::string> r) { outcome.set_value(std::move(r)); });
  auto result = outcome.get_future().get();
  running.join_tasks();
  return result;
}

}  // namespace tw::runtime
