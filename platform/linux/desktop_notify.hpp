// Desktop notifications of the Linux back end: one call to the freedesktop notification
// service (org.freedesktop.Notifications) on the user's session bus, over GIO's D-Bus client.
//
// Thread safety: each call uses a private bus connection of its own; safe from any thread.
#pragma once

#include <expected>
#include <string>

namespace tw::platform::desktop_notify {

// Shows one notification. Both texts are plain text: the body is escaped, since the service
// may render markup in it. Error: no session bus, no notification service on it, or the
// service's refusal (GIO's text). Never starts a bus of its own.
std::expected<void, std::string> show(const std::string& title, const std::string& body);

}  // namespace tw::platform::desktop_notify
