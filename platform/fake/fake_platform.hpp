// FakePlatform: an in-memory Platform for tests. Folders are plain fields pointed at temporary
// directories; the credential store is a map that can be told to fail; UDP sockets follow a
// script; programs are answered by a handler and every run is recorded; detached starts are
// recorded, the process list is settable and the URL-scheme registration is a map.
//
// Thread safety: the secret map and the run record are locked; set the public fields before
// sharing the object.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "tw/platform/platform.hpp"

namespace tw::platform {

class FakePlatform final : public Platform {
 public:
  std::optional<fs::path> config;
  std::optional<fs::path> cache;
  std::optional<fs::path> steam;
  std::string client_name = "steam.sh";
  std::optional<fs::path> documents;
  std::optional<fs::path> downloads;
  std::optional<fs::path> desktop;
  // When set, every credential-store call fails with this text.
  std::optional<std::string> secrets_error;

  std::optional<fs::path> config_dir() const override { return config; }
  std::optional<fs::path> cache_dir() const override { return cache; }
  std::optional<fs::path> steam_root() const override { return steam; }
  std::string steam_client_name() const override { return client_name; }
  std::optional<fs::path> documents_dir(std::span<const fs::path>) const override { return documents; }
  std::optional<fs::path> downloads_dir() const override { return downloads; }
  std::optional<fs::path> desktop_dir() const override { return desktop; }
  std::string display_path(const fs::path& path) const override { return path.string(); }
  // Steam is started as the client itself, and the game reads its paths as shown, unless a test
  // sets these.
  std::optional<SteamCommand> steam_start;
  SteamCommand steam_command(const std::string& client) const override {
    return steam_start ? *steam_start : SteamCommand{client, {}};
  }
  std::string game_path_argument(const fs::path& folder) const override { return display_path(folder); }

  // The portable bundle this copy runs from, and the menu entry made for it.
  std::optional<fs::path> bundle;
  mutable std::optional<fs::path> menu_entry_for;
  std::optional<fs::path> portable_bundle() const override { return bundle; }
  std::expected<void, std::string> install_menu_entry(const fs::path& b) const override {
    menu_entry_for = b;
    return {};
  }
  std::expected<void, std::string> remove_menu_entry() const override {
    menu_entry_for.reset();
    return {};
  }
  bool has_menu_entry() const override { return menu_entry_for.has_value(); }

  std::expected<std::optional<std::string>, std::string> load_secret(std::string_view name) const override;
  std::expected<void, std::string> store_secret(std::string_view name, std::string_view value) const override;
  std::expected<void, std::string> delete_secret(std::string_view name) const override;

  // What the store holds now, for assertions.
  std::map<std::string, std::string> secrets() const;

  // --- durable files --------------------------------------------------------------------------
  // Plain writes (no wait for the device); every call is recorded in order as
  // "file <path>" or "folder <path>", so tests can see what was flushed and when.
  std::expected<void, std::string> write_file_synced(const fs::path& path, std::string_view bytes) const override;
  std::expected<void, std::string> sync_folder(const fs::path& dir) const override;
  std::expected<void, std::string> sync_file_system(const fs::path& path) const override;
  std::vector<std::string> sync_log() const;

  // --- disk space -----------------------------------------------------------------------------
  // What disk_space answers for every path; when unset, the real file system's figures.
  std::optional<DiskSpace> space;
  std::optional<std::string> space_error;
  std::expected<DiskSpace, std::string> disk_space(const fs::path& path) const override;

  // --- network and processes ------------------------------------------------------------
  // Every socket the fake opens plays this script (each socket on its own copy).
  struct UdpScript {
    std::optional<std::string> open_error;  // open_udp_socket fails with it
    std::optional<std::string> connect_error;
    std::optional<std::string> send_error;
    std::optional<std::string> receive_error;
    // One reply per receive, in order; once they run out a receive times out at once.
    std::vector<std::vector<uint8_t>> replies;
  };
  UdpScript udp;

  struct ProcessRun {
    std::string program;
    std::vector<std::string> args;
  };
  // Answers every run; when unset no program can be started.
  std::function<std::expected<ProcessOutput, std::string>(const ProcessRun&)> process_handler;

  std::expected<std::unique_ptr<UdpSocket>, std::string> open_udp_socket() const override;
  std::expected<ProcessOutput, std::string> run_captured(const std::string& program,
                                                         const std::vector<std::string>& args) const override;
  std::vector<std::string> ping_arguments(const std::string& host) const override {
    return {"-c", "1", "-W", "1.2", host};
  }

  // --- desktop notifications ----------------------------------------------------------------
  // Every notification asked for (title, body), shown or not; when `notify_error` is set each
  // one fails with it.
  mutable std::vector<std::pair<std::string, std::string>> notifications;
  std::optional<std::string> notify_error;
  std::expected<void, std::string> show_notification(const std::string& title, const std::string& body) const override {
    const std::lock_guard lock(notify_mutex_);
    notifications.emplace_back(title, body);
    if (notify_error) return std::unexpected(*notify_error);
    return {};
  }

  // Every run so far, in the order they started.
  std::vector<ProcessRun> process_runs() const;

  // --- diagnostics ----------------------------------------------------------------------
  // The local zone is UTC shifted by this much.
  std::chrono::seconds utc_offset{0};
  LocalTime local_time(std::chrono::system_clock::time_point when) const override;

  // --- game launch and the URL-scheme registration --------------------------------------------
  // Detached starts are recorded (failed ones too); when `start_error` is set they fail with it.
  std::optional<std::string> start_error;
  // This program's path, or the error executable_path gives when it is unset.
  std::optional<fs::path> own_executable;
  std::string own_executable_error = "no executable in the fake platform";
  // When set, registering / unregistering fails with it and changes nothing.
  std::optional<std::string> register_error;
  std::optional<std::string> unregister_error;

  std::expected<void, std::string> start_detached(const std::string& program,
                                                  const std::vector<std::string>& args) const override;
  std::vector<std::string> running_executable_names() const override;
  std::expected<fs::path, std::string> executable_path() const override;
  std::expected<void, std::string> register_url_schemes(std::span<const std::string> schemes,
                                                        const fs::path& exe) const override;
  std::expected<void, std::string> unregister_url_schemes(std::span<const std::string> schemes) const override;

  // Every detached start so far, in order.
  std::vector<ProcessRun> detached_starts() const;
  // The names running_executable_names serves from now on (safe while a test runs).
  void set_running_executable_names(std::vector<std::string> names);
  // Registered scheme -> handler executable.
  std::map<std::string, fs::path> url_schemes() const;

  // --- links ---------------------------------------------------------------------------------
  // Real symbolic links and hard links in the test's own folders, so activation runs on real
  // directories (a copy only across file systems, where a test mounts one). The hook sees
  // every hard_link_or_copy call before it happens (it may block,
  // to hold a snapshot pass open); a text it returns makes that call fail with it.
  std::function<std::optional<std::string>(const fs::path& from, const fs::path& to)> hard_link_hook;
  // When set, every make_dir_link fails with it.
  std::optional<std::string> dir_link_error;

  std::expected<void, std::string> make_dir_link(const fs::path& target, const fs::path& link) const override;
  std::expected<void, std::string> hard_link_or_copy(const fs::path& from, const fs::path& to) const override;
  std::expected<void, std::string> remove_link(const fs::path& path) const override;
  std::optional<fs::path> dir_link_target(const fs::path& path) const override;
  // Path-based, with the same answers as the real back ends (a link is never followed below
  // the opened folder); make_dir_link and hard_link_or_copy honour the two fields above.
  std::expected<std::unique_ptr<OwnFolder>, std::string> open_own_folder(const fs::path& path) const override;

 private:
  mutable std::mutex mu_;
  mutable std::mutex notify_mutex_;
  mutable std::map<std::string, std::string, std::less<>> secrets_;
  mutable std::vector<ProcessRun> runs_;
  mutable std::vector<std::string> sync_log_;
  mutable std::vector<ProcessRun> detached_;
  std::vector<std::string> running_names_;
  mutable std::map<std::string, fs::path> schemes_;
};

}  // namespace tw::platform
