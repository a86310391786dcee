// Desktop notifications of the Linux back end against the situations a player's system can be
// in: no session bus at all, a bus address that leads nowhere, and a private session bus (a
// real dbus-daemon) with no notification service on it. Each must fail with a reason and never
// start a bus of its own.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <string>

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

TEST_F(DesktopNotifyTest, ABusWithoutANotificationServiceNamesTheService) {
  // A private session bus for this test only.
  FILE* out = ::popen("dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 2>/dev/null", "r");
  ASSERT_NE(out, nullptr);
  char address[512] = {};
  char pid[32] = {};
  const bool read = std::fgets(address, sizeof address, out) && std::fgets(pid, sizeof pid, out);
  ::pclose(out);
  if (!read) GTEST_SKIP() << "dbus-daemon could not start a session bus here";
  std::string bus(address);
  bus.erase(bus.find_last_not_of("\n") + 1);
  env_.set("DBUS_SESSION_BUS_ADDRESS", bus);
  const std::string why = refusal();
  ::kill(std::stoi(pid), SIGTERM);
  EXPECT_NE(why.find("org.freedesktop.Notifications"), std::string::npos) << why;
}

}  // namespace
}  // namespace tw::platform
