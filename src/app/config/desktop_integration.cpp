#include "app/config/desktop_integration.hpp"

#include "app/shared_state.hpp"

namespace tw::app {

Json to_json(const PortableStatus& status) {
  return Json{{"bundle", status.bundle ? Json(*status.bundle) : Json(nullptr)}, {"menuEntry", status.menu_entry}};
}

PortableStatus portable_status(const SharedState& state) {
  const auto bundle = state.platform->portable_bundle();
  if (!bundle) return {};
  return {state.platform->display_path(*bundle), state.platform->has_menu_entry()};
}

std::expected<PortableStatus, std::string> set_portable_menu_entry(SharedState& state, bool installed) {
  const auto bundle = state.platform->portable_bundle();
  if (!bundle) return std::unexpected(std::string("Not running from the portable bundle."));
  auto done = installed ? state.platform->install_menu_entry(*bundle) : state.platform->remove_menu_entry();
  if (!done) return std::unexpected("Cannot change the applications menu (" + done.error() + ")");
  return portable_status(state);
}

Json to_json(const NotificationOutcome& outcome) {
  Json v = Json::object();
  v["shown"] = !outcome.unshown_reason.has_value();
  v["reason"] = outcome.unshown_reason ? Json(*outcome.unshown_reason) : Json(nullptr);
  return v;
}

NotificationOutcome notify_desktop(SharedState& state, const std::string& title, const std::string& body) {
  auto shown = state.platform->show_notification(title, body);
  if (shown) return {};
  return {std::move(shown.error())};
}

}  // namespace tw::app
