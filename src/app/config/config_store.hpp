// AppConfig and its store: the in-memory configuration behind a lock, loaded once at start from
// "config.json" in the launcher's data folder and written whole after every change (through
// "config.json.tmp", flushed, and a rename, one writer at a time). The BattleMetrics token never reaches
// the file: it lives in the platform's credential store.
//
// Thread safety: every member may be called from any thread. The lock is held only while
// copying or changing the record, never during file I/O.
//
// Poisoning: C++ locks are not poisoned by a failing holder, so the store does it itself. When
// the function given to `update` throws, the record may be half changed; the store then marks
// itself poisoned for the rest of the process: `snapshot` gives the defaults, `update` and
// `write` refuse with kPoisonedMessage, and "config.json" is never overwritten again.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/json.hpp"
#include "tw/platform/platform.hpp"

namespace tw::app {

struct LaunchOptionsCfg {
  bool noSplash = true;
  bool closeOnLaunch = false;
  std::string extraParams;
  bool operator==(const LaunchOptionsCfg&) const = default;
};

// "Controller layout": the page laid out for a pad and a touch screen. Automatic is on in the
// Steam Deck's Game Mode only.
enum class ControllerLayout { Automatic, On, Off };

struct AppConfig {
  std::optional<std::string> gamePath;
  std::optional<std::string> steamExe;
  std::optional<std::string> libraryDir;
  std::optional<std::string> activeProfileId;
  LaunchOptionsCfg launch;
  std::vector<std::string> favorites;
  std::map<std::string, std::string> serverProfilePins;
  bool protocolRegistered = false;
  bool crashReportsOptIn = false;
  bool lampMode = false;
  ControllerLayout controllerLayout = ControllerLayout::Automatic;
  std::optional<std::string> battlemetricsToken;
  bool operator==(const AppConfig&) const = default;
};

Json to_json(const AppConfig& config);
// Reads an AppConfig by the launcher's rules: missing fields take defaults, unknown keys are
// ignored, a wrong type (or null where not allowed) is an error naming the field.
std::expected<AppConfig, std::string> app_config_from_json(const Json& value);

inline constexpr char kPoisonedMessage[] = "Config state poisoned — restart the launcher.";

class ConfigStore {
 public:
  ConfigStore(const platform::Platform& platform, AppConfig initial);

  struct Loaded {
    AppConfig config;
    bool first_run = true;
  };
  // Reads "config.json" (and the token from the credential store). Never fails: anything
  // unreadable gives the defaults. A token found in the file's clear text is kept, moved to
  // the credential store and the file rewritten without it (left alone if the store refuses).
  static Loaded load(const platform::Platform& platform);

  // Path of "config.json", or nothing when the system has no configuration folder.
  std::optional<std::filesystem::path> config_path() const;

  // A copy of the configuration; the defaults when the lock is poisoned.
  AppConfig snapshot() const;
  bool poisoned() const;

  // Changes the record in place under the lock. A `change` that throws poisons the store (the
  // record may be half changed); the exception does not escape. Refused when poisoned.
  std::expected<void, std::string> update(const std::function<void(AppConfig&)>& change);
  // Writes a snapshot to "config.json" and the token to the credential store. Refused when
  // poisoned. When the credential store refuses the token, the other settings are still
  // written (the token never is) and the token's error is returned.
  std::expected<void, std::string> write();

 private:
  const platform::Platform& platform_;
  mutable std::mutex mu_;
  AppConfig config_;
  bool poisoned_ = false;
  std::mutex write_mu_;  // one writer of the shared temporary file at a time
  // The token this store last knew the credential store to hold (guarded by write_mu_): a
  // failed removal only matters when there was something to remove.
  std::optional<std::string> stored_token_;
};

}  // namespace tw::app
