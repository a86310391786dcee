// `notify_desktop`: one desktop notification (app/config/desktop_integration.hpp). A system
// without a notification service is no failure of the caller's work, so the answer says whether
// it was shown (and why not) instead of failing.

#include "app/config/desktop_integration.hpp"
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
              return app::notify_desktop(state, args.title, args.body);
            });
}

}  // namespace tw::commands
