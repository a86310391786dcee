#include <gtest/gtest.h>

#include <vector>

#include "temp_home.hpp"
#include "tw/core/utf8.hpp"
#include "tw/platform/platform.hpp"

namespace tw::platform {
namespace {

using testing::TempHomeTest;

class LinuxPlatformTest : public TempHomeTest {
 protected:
  std::unique_ptr<Platform> platform_ = make_native_platform();
};

TEST_F(LinuxPlatformTest, ConfigDirFollowsXdgConfigHomeElseDotConfig) {
  EXPECT_EQ(platform_->config_dir(), home_ / ".config" / "TWLauncher");

  env_.set("XDG_CONFIG_HOME", (root_ / "xdg").string());
  EXPECT_EQ(platform_->config_dir(), root_ / "xdg" / "TWLauncher");

  env_.set("XDG_CONFIG_HOME", "relative/config");  // not absolute: ignored
  EXPECT_EQ(platform_->config_dir(), home_ / ".config" / "TWLauncher");

  env_.set("XDG_CONFIG_HOME", "");
  EXPECT_EQ(platform_->config_dir(), home_ / ".config" / "TWLauncher");

  env_.unset("XDG_CONFIG_HOME");
  env_.unset("HOME");
  EXPECT_EQ(platform_->config_dir(), std::nullopt);
}

TEST_F(LinuxPlatformTest, CacheDirFollowsXdgCacheHomeElseDotCache) {
  env_.unset("XDG_CACHE_HOME");
  EXPECT_EQ(platform_->cache_dir(), home_ / ".cache" / "twlauncher");
  env_.set("XDG_CACHE_HOME", (root_ / "cache").string());
  EXPECT_EQ(platform_->cache_dir(), root_ / "cache" / "twlauncher");
  env_.set("XDG_CACHE_HOME", "relative/cache");  // not absolute: ignored
  EXPECT_EQ(platform_->cache_dir(), home_ / ".cache" / "twlauncher");
  env_.unset("XDG_CACHE_HOME");
  env_.unset("HOME");
  EXPECT_EQ(platform_->cache_dir(), std::nullopt);
}

TEST_F(LinuxPlatformTest, UserDirsFallBackToTheUsualFolders) {
  EXPECT_EQ(platform_->downloads_dir(), home_ / "Downloads");
  EXPECT_EQ(platform_->desktop_dir(), home_ / "Desktop");
  EXPECT_EQ(platform_->documents_dir({}), home_ / "Documents");
}

TEST_F(LinuxPlatformTest, UserDirsFileIsParsedByTheXdgRules) {
  const std::string file =
      "# This file is written by xdg-user-dirs-update\n"
      "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
      "#XDG_DOCUMENTS_DIR=\"$HOME/Commented\"\n"
      "   # XDG_DOWNLOAD_DIR=\"/commented/too\"\n"
      "XDG_DOWNLOAD_DIR=\"/mnt/data/Downloads\"\n"
      "XDG_DESKTOP_DIR=\"Relative/Desk\"\n";
  put(home_ / ".config" / "user-dirs.dirs", file);
  EXPECT_EQ(platform_->documents_dir({}), home_ / "Docs");
  EXPECT_EQ(platform_->downloads_dir(), fs::path("/mnt/data/Downloads"));
  EXPECT_EQ(platform_->desktop_dir(), home_ / "Desktop");  // relative value ignored

  // With XDG_CONFIG_HOME set, the file is read from there.
  env_.set("XDG_CONFIG_HOME", (root_ / "xdg").string());
  EXPECT_EQ(platform_->documents_dir({}), home_ / "Documents");
  put(root_ / "xdg" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME\"\nXDG_DOCUMENTS_DIR=\"$HOMEWORK\"\n");
  EXPECT_EQ(platform_->desktop_dir(), home_);
  EXPECT_EQ(platform_->documents_dir({}), home_ / "Documents");  // "$HOMEWORK" is not under $HOME
}

TEST_F(LinuxPlatformTest, SteamRootIsTheFirstCandidateHoldingTheClient) {
  const std::vector<fs::path> candidates = {
      home_ / ".steam" / "root",
      home_ / ".steam" / "steam",
      home_ / ".local" / "share" / "Steam",
      home_ / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam",
  };
  EXPECT_EQ(platform_->steam_root(), std::nullopt);
  EXPECT_EQ(platform_->steam_client_name(), "steam.sh");

  // Fill the candidates from the last one (Flatpak) forwards: each new one takes precedence,
  // and an earlier folder without the client script is passed over.
  for (size_t i = candidates.size(); i-- > 0;) {
    SCOPED_TRACE(candidates[i]);
    put(candidates[i] / "steam.sh", "#!/bin/sh\n");
    if (i > 0) fs::create_directories(candidates[i - 1]);
    EXPECT_EQ(platform_->steam_root(), candidates[i]);
  }
}

TEST_F(LinuxPlatformTest, DocumentsComeFromTheFirstLibraryWithTheGamePrefix) {
  const auto prefix_docs = [](const fs::path& library) {
    return library / "steamapps" / "compatdata" / "1874880" / "pfx" / "drive_c" / "users" / "steamuser" /
           "Documents";
  };
  const fs::path lib1 = root_ / "lib1", lib2 = root_ / "lib2", lib3 = root_ / "lib3";
  fs::create_directories(lib1 / "steamapps" / "compatdata" / "999999" / "pfx");  // another game only
  fs::create_directories(prefix_docs(lib2));
  fs::create_directories(prefix_docs(lib3));
  const std::vector<fs::path> libraries = {lib1, lib2, lib3};
  EXPECT_EQ(platform_->documents_dir(libraries), prefix_docs(lib2));

  put(home_ / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  const std::vector<fs::path> without_prefix = {lib1};
  EXPECT_EQ(platform_->documents_dir(without_prefix), home_ / "Dokumente");
}

TEST_F(LinuxPlatformTest, DisplayPathIsTextThatNamesTheSameFileAgain) {
  EXPECT_EQ(platform_->display_path(fs::path("/home/p/Spiele")), "/home/p/Spiele");
  // A Latin-1 name is not UTF-8: shown as an escape, and read back as the same bytes.
  const fs::path latin1 = root_ / "j\xF6rg";
  put(latin1 / "file", "x");
  const std::string shown = platform_->display_path(latin1);
  EXPECT_EQ(shown.find("\xF6"), std::string::npos);
  EXPECT_TRUE(fs::exists(core::path_from_utf8(shown) / "file"));
}

// The game runs under Proton: its folders are written as Proton's Windows paths of the real
// folders, whatever links lead there.
TEST_F(LinuxPlatformTest, GamePathsAreProtonPathsOfTheRealFolders) {
  const fs::path real = root_ / "sd card" / "Library";
  fs::create_directories(real / "profiles" / "p1" / "addons");
  fs::create_directory_symlink(real, home_ / "Library");
  const std::string expected_root = "Z:" + [&] {
    std::string t = fs::canonical(real).string();
    for (char& c : t) c = c == '/' ? '\\' : c;
    return t;
  }();
  EXPECT_EQ(platform_->game_path_argument(home_ / "Library" / "profiles" / "p1" / "addons"),
            expected_root + "\\profiles\\p1\\addons");
  // Not made yet: the part that exists is resolved, the rest kept.
  EXPECT_EQ(platform_->game_path_argument(home_ / "Library" / "profiles" / "p2" / "addons"),
            expected_root + "\\profiles\\p2\\addons");
}

TEST_F(LinuxPlatformTest, FlatpakSteamIsStartedThroughFlatpak) {
  const fs::path flatpak_client =
      home_ / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam" / "steam.sh";
  EXPECT_EQ(platform_->steam_command(flatpak_client.string()),
            (Platform::SteamCommand{"flatpak", {"run", "com.valvesoftware.Steam"}}));
  const std::string native = (home_ / ".steam" / "root" / "steam.sh").string();
  EXPECT_EQ(platform_->steam_command(native), (Platform::SteamCommand{native, {}}));
}

}  // namespace
}  // namespace tw::platform
