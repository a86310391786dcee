// The Linux credential store against a real Secret Service, and without any session bus.
//
// The round trip needs a running, unlocked keyring; scripts/secret-service-test starts one in
// a private D-Bus session and sets TW_REAL_SECRET_SERVICE=1. Without it the test is skipped:
// calling the user's own keyring could prompt for a password and wait forever.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "temp_home.hpp"
#include "tw/platform/platform.hpp"

namespace tw::platform {
namespace {

bool real_service_requested() {
  const char* v = std::getenv("TW_REAL_SECRET_SERVICE");
  return v && std::string(v) == "1";
}

TEST(SecretStore, RealServiceRoundTrip) {
  if (!real_service_requested()) {
    GTEST_SKIP() << "set TW_REAL_SECRET_SERVICE=1 inside a private keyring session (scripts/secret-service-test)";
  }
  const auto platform = make_native_platform();
  const std::string name = "twlauncher-test-token";

  auto cleared = platform->delete_secret(name);  // start clean; removing an absent entry succeeds
  ASSERT_TRUE(cleared) << cleared.error();
  auto loaded = platform->load_secret(name);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, std::nullopt);

  auto stored = platform->store_secret(name, "first value");
  ASSERT_TRUE(stored) << stored.error();
  loaded = platform->load_secret(name);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, "first value");

  stored = platform->store_secret(name, "second välue ✓");  // overwrite, non-ASCII text
  ASSERT_TRUE(stored) << stored.error();
  loaded = platform->load_secret(name);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, "second välue ✓");

  // Entries are kept apart by name.
  ASSERT_TRUE(platform->store_secret("twlauncher-other", "other"));
  EXPECT_EQ(platform->load_secret(name).value(), "second välue ✓");

  auto removed = platform->delete_secret(name);
  ASSERT_TRUE(removed) << removed.error();
  loaded = platform->load_secret(name);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, std::nullopt);
  removed = platform->delete_secret(name);
  EXPECT_TRUE(removed) << removed.error();
  EXPECT_EQ(platform->load_secret("twlauncher-other").value(), "other");
  EXPECT_TRUE(platform->delete_secret("twlauncher-other"));
}

TEST(SecretStore, NoSessionBusFailsWithAClearMessage) {
  if (real_service_requested()) {
    GTEST_SKIP() << "this process talks to a live keyring session; the bus connection would be reused";
  }
  testing::EnvGuard env;
  const auto missing = std::filesystem::temp_directory_path() / "tw-no-such-dir" / "bus";
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + missing.string());
  const auto platform = make_native_platform();

  const auto stored = platform->store_secret("twlauncher-test-token", "value");
  ASSERT_FALSE(stored);
  EXPECT_TRUE(stored.error().starts_with("Credential store unavailable (")) << stored.error();
  EXPECT_TRUE(stored.error().ends_with(")")) << stored.error();

  const auto loaded = platform->load_secret("twlauncher-test-token");
  ASSERT_FALSE(loaded);
  EXPECT_TRUE(loaded.error().starts_with("Credential store unavailable (")) << loaded.error();
}

}  // namespace
}  // namespace tw::platform
