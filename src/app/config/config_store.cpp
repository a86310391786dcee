#include "app/config/config_store.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

#include "app/io/rename_into_place.hpp"
#include "tw/core/strict_json.hpp"

namespace tw::app {
namespace {

namespace fs = std::filesystem;

constexpr char kFileName[] = "config.json";
constexpr char kTmpName[] = "config.json.tmp";
// Name of the token's entry in the credential store.
constexpr char kTokenSecret[] = "battlemetricsToken";

std::optional<fs::path> file_path(const platform::Platform& platform) {
  auto dir = platform.config_dir();
  if (!dir) return std::nullopt;
  return *dir / kFileName;
}

std::optional<std::string> read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

bool non_empty(const std::optional<std::string>& token) { return token && !token->empty(); }

// An older file (or one edited by hand) holding the token in clear text: the token goes to the
// credential store and the file is written again without it. When the store refuses, the file
// stays as it is, so the token is not lost.
void move_file_token_to_store(const platform::Platform& platform, const fs::path& path, AppConfig config) {
  if (!platform.store_secret(kTokenSecret, *config.battlemetricsToken)) return;
  config.battlemetricsToken.reset();
  const fs::path tmp = path.parent_path() / kTmpName;
  if (!platform.write_file_synced(tmp, to_json(config).dump(2) + "\n") || !rename_into_place(platform, tmp, path)) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
  }
}

}  // namespace

ConfigStore::ConfigStore(const platform::Platform& platform, AppConfig initial)
    : platform_(platform), config_(std::move(initial)), stored_token_(config_.battlemetricsToken) {}

ConfigStore::Loaded ConfigStore::load(const platform::Platform& platform) {
  Loaded out;
  const auto path = file_path(platform);
  if (!path) return out;

  // First run means "no file to report", decided before and apart from reading it.
  std::error_code ec;
  const auto status = fs::status(*path, ec);
  out.first_run = ec || !fs::exists(status);

  std::optional<std::string> file_token;
  if (auto text = read_whole(*path)) {
    if (auto value = core::json::parse_strict(*text)) {
      if (auto config = app_config_from_json(*value)) {
        out.config = std::move(*config);
        file_token = out.config.battlemetricsToken;
      }
    }
  }

  // A token still in the file's text (an older file, or one edited by hand) wins, and moves to
  // the credential store now.
  if (non_empty(file_token)) {
    out.config.battlemetricsToken = std::move(file_token);
    move_file_token_to_store(platform, *path, out.config);
  } else {
    auto secret = platform.load_secret(kTokenSecret);
    out.config.battlemetricsToken = secret ? std::move(*secret) : std::nullopt;
  }
  return out;
}

std::optional<std::filesystem::path> ConfigStore::config_path() const { return file_path(platform_); }

AppConfig ConfigStore::snapshot() const {
  std::lock_guard lock(mu_);
  if (poisoned_) return AppConfig{};
  return config_;
}

bool ConfigStore::poisoned() const {
  std::lock_guard lock(mu_);
  return poisoned_;
}

std::expected<void, std::string> ConfigStore::update(const std::function<void(AppConfig&)>& change) {
  std::lock_guard lock(mu_);
  if (poisoned_) return std::unexpected(kPoisonedMessage);
  try {
    change(config_);
  } catch (...) {
    // The change stopped half way: nothing in the record can be trusted any more.
    poisoned_ = true;
    return std::unexpected(kPoisonedMessage);
  }
  return {};
}

std::expected<void, std::string> ConfigStore::write() {
  // One writer at a time, and the snapshot is taken inside, so the last write to finish
  // always carries the newest record.
  std::lock_guard writer(write_mu_);
  AppConfig snap;
  {
    std::lock_guard lock(mu_);
    if (poisoned_) return std::unexpected(kPoisonedMessage);
    snap = config_;
  }

  const auto path = config_path();
  if (!path) return std::unexpected("No config directory available on this system.");
  const fs::path dir = path->parent_path();
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected("Could not create config directory: " + ec.message());

  // The token goes to the credential store, never to the file. When the store refuses, the
  // other settings are still written and the write reports the token's failure.
  std::optional<std::string> token_error;
  if (non_empty(snap.battlemetricsToken)) {
    if (auto stored = platform_.store_secret(kTokenSecret, *snap.battlemetricsToken); stored) {
      stored_token_ = snap.battlemetricsToken;
    } else {
      token_error = "Could not store the BattleMetrics token (" + stored.error() + ")";
    }
  } else if (auto removed = platform_.delete_secret(kTokenSecret); removed) {
    stored_token_.reset();
  } else if (non_empty(stored_token_)) {
    // A token the player cleared must not come back unnoticed at the next start. With no token
    // known to be stored, an unreachable store is no failure.
    token_error = "Could not remove the BattleMetrics token (" + removed.error() + ")";
  }
  snap.battlemetricsToken.reset();

  std::string text;
  try {
    text = to_json(snap).dump(2) + "\n";
  } catch (const std::exception& e) {
    return std::unexpected(std::string("Config serialization failed: ") + e.what());
  }

  const fs::path tmp = dir / kTmpName;
  if (auto replaced = replace_file(platform_, tmp, *path, text); !replaced) {
    const bool wrote = replaced.error().step == ReplaceError::Step::replace;
    return std::unexpected((wrote ? "Could not replace config: " : "Could not write config: ") + replaced.error().cause);
  }
  if (token_error) return std::unexpected(std::move(*token_error));
  return {};
}

}  // namespace tw::app
