// Shared pieces of the configuration tests: a temporary folder per test, a FakePlatform whose
// configuration folder lies inside it, whole-file helpers and sample records.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "app/config_store.hpp"
#include "fake_platform.hpp"

namespace tw::testing {

namespace fs = std::filesystem;

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) {
      if (c == '/') c = '_';  // parameterised tests are named "Case/0"
    }
    root_ = fs::temp_directory_path() / ("tw-config-" + name + "-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(root_);
    platform_.config = dir();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Where the platform's configuration folder points at the start of each test.
  fs::path dir() const { return root_ / "TWLauncher"; }
  fs::path file() const { return dir() / "config.json"; }
  fs::path tmp_file() const { return dir() / "config.json.tmp"; }

 public:
  static void put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
  }
  static std::string get(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

 protected:
  fs::path root_;
  platform::FakePlatform platform_;
};

inline const std::string kDefaultsText = R"({
  "gamePath": null,
  "steamExe": null,
  "libraryDir": null,
  "activeProfileId": null,
  "launch": {
    "noSplash": true,
    "closeOnLaunch": false,
    "extraParams": ""
  },
  "favorites": [],
  "serverProfilePins": {},
  "protocolRegistered": false,
  "crashReportsOptIn": false,
  "lampMode": false,
  "battlemetricsToken": null
}
)";

// A record with most fields away from their defaults.
inline app::AppConfig full_config() {
  app::AppConfig c;
  c.gamePath = "/games/Arma Reforger";
  c.steamExe = "/home/p/.steam/root/steam.sh";
  c.activeProfileId = "3f1c2a4e-0000-4000-8000-000000000001";
  c.launch.noSplash = false;
  c.launch.closeOnLaunch = true;
  c.launch.extraParams = "-maxFPS 60";
  c.favorites = {"456", "123"};
  c.serverProfilePins = {{"123", "prof-a"}};
  c.protocolRegistered = true;
  c.lampMode = true;
  return c;
}

class ConfigStoreTest : public TempDirTest {
 protected:
  app::ConfigStore::Loaded load() { return app::ConfigStore::load(platform_); }
};

}  // namespace tw::testing
