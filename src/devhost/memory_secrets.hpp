// A Platform that keeps secrets in memory and forwards everything else to the real back end,
// so browser tests never touch (or wait for) the desktop's credential store.
//
// Thread safety: the secret map is locked; the rest is the wrapped platform's.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "tw/platform/platform.hpp"

namespace tw::devhost {

class MemorySecretsPlatform final : public platform::Platform {
 public:
  explicit MemorySecretsPlatform(std::unique_ptr<platform::Platform> inner) : inner_(std::move(inner)) {}

  std::optional<platform::fs::path> config_dir() const override { return inner_->config_dir(); }
  std::optional<platform::fs::path> cache_dir() const override { return inner_->cache_dir(); }
  std::optional<platform::fs::path> steam_root() const override { return inner_->steam_root(); }
  std::string steam_client_name() const override { return inner_->steam_client_name(); }
  std::optional<platform::fs::path> documents_dir(std::span<const platform::fs::path> libraries) const override {
    return inner_->documents_dir(libraries);
  }
  std::optional<platform::fs::path> downloads_dir() const override { return inner_->downloads_dir(); }
  std::optional<platform::fs::path> desktop_dir() const override { return inner_->desktop_dir(); }
  std::string display_path(const platform::fs::path& path) const override { return inner_->display_path(path); }
  SteamCommand steam_command(const std::string& client) const override { return inner_->steam_command(client); }
  std::string game_path_argument(const platform::fs::path& folder) const override {
    return inner_->game_path_argument(folder);
  }

  std::expected<std::optional<std::string>, std::string> load_secret(std::string_view name) const override;
  std::expected<void, std::string> store_secret(std::string_view name, std::string_view value) const override;
  std::expected<void, std::string> delete_secret(std::string_view name) const override;
  // A copy of every stored secret, for browser tests that check where a secret went.
  std::map<std::string, std::string, std::less<>> snapshot() const;

  std::expected<void, std::string> write_file_synced(const platform::fs::path& path,
                                                    std::string_view bytes) const override {
    return inner_->write_file_synced(path, bytes);
  }
  std::expected<void, std::string> sync_folder(const platform::fs::path& dir) const override {
    return inner_->sync_folder(dir);
  }
  std::expected<void, std::string> sync_file_system(const platform::fs::path& path) const override {
    return inner_->sync_file_system(path);
  }
  std::expected<DiskSpace, std::string> disk_space(const platform::fs::path& path) const override {
    return inner_->disk_space(path);
  }

  std::expected<std::unique_ptr<platform::UdpSocket>, std::string> open_udp_socket() const override {
    return inner_->open_udp_socket();
  }
  std::expected<platform::ProcessOutput, std::string> run_captured(const std::string& program,
                                                                   const std::vector<std::string>& args) const override {
    return inner_->run_captured(program, args);
  }
  std::vector<std::string> ping_arguments(const std::string& host) const override {
    return inner_->ping_arguments(host);
  }
  std::expected<void, std::string> show_notification(const std::string& title, const std::string& body) const override {
    return inner_->show_notification(title, body);
  }

  // --- diagnostics ----------------------------------------------------------------------
  LocalTime local_time(std::chrono::system_clock::time_point when) const override {
    return inner_->local_time(when);
  }

  // --- game launch and the URL-scheme registration --------------------------------------------
  std::expected<void, std::string> start_detached(const std::string& program,
                                                  const std::vector<std::string>& args) const override {
    return inner_->start_detached(program, args);
  }
  std::vector<std::string> running_executable_names() const override { return inner_->running_executable_names(); }
  std::optional<platform::fs::path> portable_bundle() const override { return inner_->portable_bundle(); }
  std::expected<void, std::string> install_menu_entry(const platform::fs::path& bundle) const override {
    return inner_->install_menu_entry(bundle);
  }
  std::expected<void, std::string> remove_menu_entry() const override { return inner_->remove_menu_entry(); }
  bool has_menu_entry() const override { return inner_->has_menu_entry(); }
  std::expected<platform::fs::path, std::string> executable_path() const override { return inner_->executable_path(); }
  std::expected<void, std::string> register_url_schemes(std::span<const std::string> schemes,
                                                        const platform::fs::path& exe) const override {
    return inner_->register_url_schemes(schemes, exe);
  }
  std::expected<void, std::string> unregister_url_schemes(std::span<const std::string> schemes) const override {
    return inner_->unregister_url_schemes(schemes);
  }

  // --- links ---
  std::expected<void, std::string> make_dir_link(const platform::fs::path& target,
                                                 const platform::fs::path& link) const override {
    return inner_->make_dir_link(target, link);
  }
  std::expected<void, std::string> hard_link_or_copy(const platform::fs::path& from,
                                                     const platform::fs::path& to) const override {
    return inner_->hard_link_or_copy(from, to);
  }
  std::expected<void, std::string> remove_link(const platform::fs::path& path) const override {
    return inner_->remove_link(path);
  }
  std::optional<platform::fs::path> dir_link_target(const platform::fs::path& path) const override {
    return inner_->dir_link_target(path);
  }
  std::expected<std::unique_ptr<platform::OwnFolder>, std::string> open_own_folder(
      const platform::fs::path& path) const override {
    return inner_->open_own_folder(path);
  }

 private:
  std::unique_ptr<platform::Platform> inner_;
  mutable std::mutex mu_;
  mutable std::map<std::string, std::string, std::less<>> secrets_;
};

}  // namespace tw::devhost
