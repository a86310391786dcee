// `notify_desktop`: one desktop notification through the platform. A system without a
// notification service is no failure of the caller's work, so the answer says whether it was
// shown (and why not) instead of failing.

#include "app/shared_state.hpp"
#include "commands/register_all.hpp"

namespace tw::commands {
namespace {

struct NotifyArgs {
  std::string title;
  std::string body;
};

}  // namespace

void register_notify(bridge::CommandTable& table) {
  using bridge::arg;
  using bridge::ArgKind;
  table.add("notify_desktop", bridge::RunsOn::Task,
            {arg("title", ArgKind::String, &NotifyArgs::title), arg("body", ArgKind::String, &NotifyArgs::body)},
            [](app::SharedState& state, const NotifyArgs& args) {
              auto shown = state.platform->show_notification(args.title, args.body);
              Json v = Json::object();
              v["shown"] = shown.has_value();
              v["reason"] = shown ? Json(nullptr) : Json(shown.error());
              return v;
            });
}

}  // namespace tw::commands
