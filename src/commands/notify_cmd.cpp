// `notify_desktop`: one desktop notification through the platform. A system without a
// notification service is no failure of the caller's work, so the answer says whether it was
// shown (and why not) instead of failing.

#include "app/shared_state.hpp"
#include "commands/register_all.hpp"

namespace tw::commands {

void register_notify(bridge::CommandTable& table) {
  table.add("notify_desktop", bridge::RunsOn::Task, {{"title", bridge::ArgKind::String}, {"body", bridge::ArgKind::String}},
            [](app::SharedState& state, const bridge::Args& args) -> bridge::CommandResult {
              auto shown = state.platform->show_notification(args.string("title"), args.string("body"));
              Json v = Json::object();
              v["shown"] = shown.has_value();
              v["reason"] = shown ? Json(nullptr) : Json(shown.error());
              return v;
            });
}

}  // namespace tw::commands
