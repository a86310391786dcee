// Known folders and the Credential Manager through the platform.
#include <gtest/gtest.h>

#include "../win_util.hpp"
#include "tw/platform/platform.hpp"

namespace tw::platform {
namespace {

// Checks the folder getters against the real user profile, so it asserts relations between paths
// rather than fixed locations.
TEST(WindowsFolders, KnownFoldersOfTheUser) {
  const auto platform = make_native_platform();
  // APPDATA is set by the system from the same known folder: an independent witness.
  const auto appdata = environment_variable("APPDATA");
  ASSERT_TRUE(appdata);
  const auto config = platform->config_dir();
  ASSERT_TRUE(config);
  EXPECT_EQ(platform->display_path(*config), *appdata + "\\TWLauncher");

  // These only have to be passed in; the result is compared below with the one for an empty list.
  const std::vector<std::filesystem::path> libraries{L"D:\\SteamLibrary", L"E:\\Other"};
  const auto docs = platform->documents_dir(libraries);
  ASSERT_TRUE(docs);
  EXPECT_TRUE(docs->is_absolute());
  EXPECT_EQ(platform->documents_dir({}), docs) << "the game runs natively: Steam libraries do not matter";
  for (const auto& dir : {platform->downloads_dir(), platform->desktop_dir()}) {
    ASSERT_TRUE(dir);
    EXPECT_TRUE(dir->is_absolute());
  }
  // Would catch both getters asking for the same known folder.
  EXPECT_NE(platform->downloads_dir(), platform->desktop_dir());
  EXPECT_EQ(platform->steam_client_name(), "steam.exe");
}

TEST(WindowsSecrets, CredentialRoundTrip) {
  const auto platform = make_native_platform();
  // The process id keeps test runs that overlap from sharing an entry.
  const std::string name = "test-" + std::to_string(::GetCurrentProcessId());
  ASSERT_TRUE(platform->delete_secret(name)) << "deleting an absent entry succeeds";
  auto loaded = platform->load_secret(name);
  ASSERT_TRUE(loaded) << loaded.error();
  // Two layers: the outer result says the lookup worked, the empty optional inside says there is
  // no such entry.
  EXPECT_EQ(*loaded, std::nullopt);

  // Each round stores under the same name, so the later ones also prove that a store replaces the
  // old value. The second value holds a two-byte UTF-8 character, and the last is exactly 2560
  // bytes, the longest that is accepted.
  for (const std::string& value : std::vector<std::string>{"first-token", "second \xc3\xa9 token", std::string(2560, 'k')}) {
    const auto stored = platform->store_secret(name, value);
    ASSERT_TRUE(stored) << stored.error();
    loaded = platform->load_secret(name);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(*loaded, value);
  }
  // One byte over the limit, which must be refused with an error rather than cut short.
  const auto too_long = platform->store_secret(name, std::string(2561, 'k'));
  ASSERT_FALSE(too_long);
  EXPECT_NE(too_long.error().find("longer than 2560 bytes"), std::string::npos) << too_long.error();
  EXPECT_EQ(*platform->load_secret(name), std::string(2560, 'k')) << "a refused store leaves the old value";

  // Removes the entry from the user's real credential store, then confirms that it reads as absent
  // again.
  ASSERT_TRUE(platform->delete_secret(name));
  EXPECT_EQ(*platform->load_secret(name), std::nullopt);
}

}  // namespace
}  // namespace tw::platform
