// Desktop notifications of the Linux back end against the situations a player's system can be
// in: no session bus at all, a bus address that leads nowhere, and a private session bus (a
// real dbus-daemon) with no notification service on it. Each must fail with a reason and never
// start a bus of its own. On a private bus with a stand-in service, what reaches the service is
// checked.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "temp_home.hpp"
#include "tw/platform/platform.hpp"

namespace tw::platform {
namespace {

using testing::TempHomeTest;

class DesktopNotifyTest : public TempHomeTest {
 protected:
  std::unique_ptr<Platform> platform_ = make_native_platform();

  // Shows one notification and returns why it was not shown.
  std::string refusal() {
    auto shown = platform_->show_notification("Slot open on Night Ops — joining", "127.0.0.1:2001");
    EXPECT_FALSE(shown);
    return shown ? std::string() : shown.error();
  }
};

TEST_F(DesktopNotifyTest, WithoutABusItSaysSo) {
  env_.unset("DBUS_SESSION_BUS_ADDRESS");
  env_.set("XDG_RUNTIME_DIR", root_.string());  // no "bus" socket in it
  EXPECT_EQ(refusal(), "no session bus");
}

TEST_F(DesktopNotifyTest, ABusAddressThatLeadsNowhereIsAFailureWithGiosText) {
  env_.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root_ / "missing-bus").string());
  EXPECT_FALSE(refusal().empty());
}

// A private session bus for one test: started by dbus-daemon, stopped when the test ends.
struct PrivateBus {
  std::string address;
  int pid = 0;
  PrivateBus() {
    FILE* out = ::popen("dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 2>/dev/null", "r");
    if (!out) return;
    char line[512] = {};
    char pid_text[32] = {};
    const bool read = std::fgets(line, sizeof line, out) && std::fgets(pid_text, sizeof pid_text, out);
    ::pclose(out);
    if (!read) return;
    address = line;
    address.erase(address.find_last_not_of("\n") + 1);
    pid = std::stoi(pid_text);
  }
  ~PrivateBus() {
    if (pid > 0) ::kill(pid, SIGTERM);
  }
};

TEST_F(DesktopNotifyTest, ABusWithoutANotificationServiceNamesTheService) {
  PrivateBus bus;
  if (bus.address.empty()) GTEST_SKIP() << "dbus-daemon could not start a session bus here";
  env_.set("DBUS_SESSION_BUS_ADDRESS", bus.address);
  const std::string why = refusal();
  EXPECT_NE(why.find("org.freedesktop.Notifications"), std::string::npos) << why;
}

// A stand-in notification service on a bus: owns the service's name, answers Notify and keeps
// the summary and body of each call. Its own thread runs the connection's dispatching.
class StandInService {
 public:
  explicit StandInService(const std::string& address) {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (bus_) {
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
      static const GDBusInterfaceVTable vtable = {&StandInService::on_call, nullptr, nullptr, {}};
      registered_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/Notifications", node->interfaces[0],
                                                      &vtable, this, nullptr, nullptr) != 0;
      g_dbus_node_info_unref(node);
      GVariant* owned = g_dbus_connection_call_sync(
          bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.Notifications", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
          3000, nullptr, nullptr);
      named_ = owned != nullptr;
      if (owned) g_variant_unref(owned);
    }
    if (error) g_error_free(error);
    g_main_context_pop_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
  }
  ~StandInService() {
    g_main_loop_quit(loop_);
    thread_.join();
    if (bus_) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  bool ready() const { return bus_ && registered_ && named_; }
  std::vector<std::pair<std::string, std::string>> shown() {
    std::lock_guard lock(mu_);
    return shown_;
  }

 private:
  static constexpr char kInterface[] =
      "<node><interface name='org.freedesktop.Notifications'><method name='Notify'>"
      "<arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
      "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/>"
      "</method></interface></node>";

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                      GDBusMethodInvocation* invocation, gpointer self) {
    auto* service = static_cast<StandInService*>(self);
    const gchar* summary = nullptr;
    const gchar* body = nullptr;
    g_variant_get_child(parameters, 3, "&s", &summary);
    g_variant_get_child(parameters, 4, "&s", &body);
    {
      std::lock_guard lock(service->mu_);
      service->shown_.emplace_back(summary, body);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
  }

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  bool registered_ = false;
  bool named_ = false;
  std::thread thread_;
  std::mutex mu_;
  std::vector<std::pair<std::string, std::string>> shown_;
};

TEST_F(DesktopNotifyTest, TheBodyReachesTheServiceAsTextNotMarkup) {
  PrivateBus bus;
  if (bus.address.empty()) GTEST_SKIP() << "dbus-daemon could not start a session bus here";
  StandInService service(bus.address);
  ASSERT_TRUE(service.ready());
  env_.set("DBUS_SESSION_BUS_ADDRESS", bus.address);

  // What a directory entry with markup for an address would have made of the slot notice.
  const std::string body = "<a href=\"https://example.net/\">203.0.113.5</a><img src=\"file:///etc/passwd\"/>:2001 & 'x'";
  const auto shown = platform_->show_notification("Slot open on Night Ops — joining", body);
  ASSERT_TRUE(shown) << shown.error();
  ASSERT_EQ(service.shown().size(), 1u);
  EXPECT_EQ(service.shown()[0].first, "Slot open on Night Ops — joining");
  EXPECT_EQ(service.shown()[0].second,
            "&lt;a href=&quot;https://example.net/&quot;&gt;203.0.113.5&lt;/a&gt;"
            "&lt;img src=&quot;file:///etc/passwd&quot;/&gt;:2001 &amp; &apos;x&apos;");
  // A plain address passes unchanged.
  ASSERT_TRUE(platform_->show_notification("Slot open", "127.0.0.1:2001"));
  EXPECT_EQ(service.shown().back().second, "127.0.0.1:2001");
}

}  // namespace
}  // namespace tw::platform
