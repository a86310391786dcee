// Shared pieces of the configuration tests: a temporary folder per test, a FakePlatform whose
// configuration folder lies inside it, whole-file helpers and sample records.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/config/config_store.hpp"
#include "fake_platform.hpp"
#include "tw/testing/temp_dir.hpp"

namespace tw::testing {

namespace fs = std::filesystem;

class TempDirTest : public tw::test::TempDirTest {
 protected:
  TempDirTest() : tw::test::TempDirTest("tw-config") { platform_.config = dir(); }

  // Where the platform's configuration folder points at the start of each test.
  fs::path dir() const { return root_ / "TWLauncher"; }
  fs::path file() const { return dir() / "config.json"; }
  fs::path tmp_file() const { return dir() / "config.json.tmp"; }

 public:
  static void put(const fs::path& path, const std::string& bytes) { tw::test::write_file(path, bytes); }
  static std::string get(const fs::path& path) { return tw::test::read_file(path); }

 protected:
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
  "controllerLayout": "automatic",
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
  c.controllerLayout = app::ControllerLayout::Off;
  return c;
}

class ConfigStoreTest : public TempDirTest {
 protected:
  app::ConfigStore::Loaded load() { return app::ConfigStore::load(platform_); }
};

}  // namespace tw::testing
