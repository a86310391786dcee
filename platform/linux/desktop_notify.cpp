#include "desktop_notify.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

namespace tw::platform::desktop_notify {
namespace {

constexpr int kCallTimeoutMs = 3000;

struct Unref {
  void operator()(GDBusConnection* c) const { g_object_unref(c); }
  void operator()(GVariant* v) const { g_variant_unref(v); }
};

std::string take_error(GError* error, std::string_view fallback) {
  std::string text = error && error->message ? error->message : std::string(fallback);
  if (error) g_error_free(error);
  return text;
}

// The session bus's address from the environment or the usual per-user socket. GIO would
// otherwise try to autolaunch a bus, which must not happen for a notification.
std::optional<std::string> session_bus_address() {
  if (const char* v = std::getenv("DBUS_SESSION_BUS_ADDRESS"); v && *v) return std::string(v);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return std::nullopt;
  const std::string socket = std::string(runtime) + "/bus";
  struct stat st{};
  if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
  return "unix:path=" + socket;
}

// The service may read the body as markup (links, images, even file:// ones); what the caller
// gives is text, so every markup character is written as its entity.
std::string escape_body(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::expected<void, std::string> show(const std::string& title, const std::string& body) {
  const auto address = session_bus_address();
  if (!address) return std::unexpected(std::string("no session bus"));

  GError* error = nullptr;
  std::unique_ptr<GDBusConnection, Unref> bus(g_dbus_connection_new_for_address_sync(
      address->c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error));
  if (!bus) return std::unexpected(take_error(error, "session bus unreachable"));

  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // (app name, replaces id, icon, summary, body, actions, hints, expiry: the service's default).
  // The summary is plain text to the service; only the body may carry markup.
  const std::string text = escape_body(body);
  GVariant* args = g_variant_new("(susssasa{sv}i)", "TWLauncher", 0u, "", title.c_str(), text.c_str(), &actions,
                                 &hints, -1);
  std::unique_ptr<GVariant, Unref> reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
      "Notify", args, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error));
  g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
  if (!reply) return std::unexpected(take_error(error, "notification service refused"));
  return {};
}

}  // namespace tw::platform::desktop_notify
