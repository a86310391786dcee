// The launcher's place on the desktop besides join links: the portable bundle and its
// applications-menu entry, and desktop notifications. Each is the platform's; this file gives
// their answers the shape the page reads.
//
// Thread safety: any thread; nothing here holds state of its own.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "app/json.hpp"

namespace tw::app {

struct SharedState;

// Where the portable bundle is (as the platform displays it; none for an installed copy) and
// whether it is in the applications menu (false without a bundle).
struct PortableStatus {
  std::optional<std::string> bundle;
  bool menu_entry = false;
};
// {"bundle": <folder> | null, "menuEntry": bool}
Json to_json(const PortableStatus& status);

PortableStatus portable_status(const SharedState& state);

// Puts the bundle into the applications menu or takes it out, then answers the new status.
// Errors: "Not running from the portable bundle.", "Cannot change the applications menu (<error>)".
std::expected<PortableStatus, std::string> set_portable_menu_entry(SharedState& state, bool installed);

// Whether a notification was shown, and the platform's reason when not. A system without a
// notification service is no failure of the caller's work, so this is an answer, not an error.
struct NotificationOutcome {
  std::optional<std::string> unshown_reason;
};
// {"shown": bool, "reason": <why not> | null}
Json to_json(const NotificationOutcome& outcome);

NotificationOutcome notify_desktop(SharedState& state, const std::string& title, const std::string& body);

}  // namespace tw::app
