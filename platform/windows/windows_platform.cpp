// WindowsPlatform: the real back end on Windows. Folders come from the shell's known folders,
// Steam from the registry, secrets from the Credential Manager, links are junctions and NTFS
// hard links.
#include "credentials.hpp"
#include "disk_space.hpp"
#include "known_folders.hpp"
#include "links.hpp"
#include "own_folder.hpp"
#include "local_time.hpp"
#include "processes.hpp"
#include "registry.hpp"
#include "udp_socket.hpp"
#include "win_util.hpp"
#include "tw/platform/on_disk_platform.hpp"
#include "tw/platform/platform.hpp"

namespace tw::platform {
namespace {

class WindowsPlatform final : public OnDiskPlatform {
 public:
  std::optional<fs::path> config_dir() const override {
    if (auto base = win::known_folder(FOLDERID_RoamingAppData)) return *base / L"TWLauncher";
    return std::nullopt;
  }

  std::optional<fs::path> cache_dir() const override {
    if (auto base = win::known_folder(FOLDERID_LocalAppData)) return *base / L"twlauncher";
    return std::nullopt;
  }

  std::optional<fs::path> steam_root() const override { return win::steam_root_from_registry(); }
  std::string steam_client_name() const override { return "steam.exe"; }

  // The game runs natively here: its files are under the player's own Documents, whatever the
  // Steam libraries hold.
  std::optional<fs::path> documents_dir(std::span<const fs::path>) const override {
    return win::known_folder(FOLDERID_Documents);
  }
  std::optional<fs::path> downloads_dir() const override { return win::known_folder(FOLDERID_Downloads); }
  std::optional<fs::path> desktop_dir() const override { return win::known_folder(FOLDERID_Desktop); }

  std::string display_path(const fs::path& path) const override { return win::display(path); }

  std::expected<std::optional<std::string>, std::string> load_secret(std::string_view name) const override {
    return win::credentials::load(name);
  }
  std::expected<void, std::string> store_secret(std::string_view name, std::string_view value) const override {
    return win::credentials::store(name, value);
  }
  std::expected<void, std::string> delete_secret(std::string_view name) const override {
    return win::credentials::remove(name);
  }

  std::expected<DiskSpace, std::string> disk_space(const fs::path& path) const override {
    return win::disk_space(path);
  }

  std::expected<std::unique_ptr<UdpSocket>, std::string> open_udp_socket() const override {
    return win::open_udp_socket();
  }
  std::expected<ProcessOutput, std::string> run_captured(const std::string& program,
                                                         const std::vector<std::string>& args) const override {
    return win::run_captured(program, args);
  }
  // One echo request, waiting at most 1200 ms for the answer.
  std::vector<std::string> ping_arguments(const std::string& host) const override {
    return {"-n", "1", "-w", "1200", host};
  }
  // Toast notifications need an app identity registered with the shell; until the installer
  // provides one, the caller is told they are not available (which it treats as not shown).
  std::expected<void, std::string> show_notification(const std::string&, const std::string&) const override {
    return std::unexpected(std::string("desktop notifications are not available"));
  }

  LocalTime local_time(std::chrono::system_clock::time_point when) const override { return win::local_time(when); }

  std::expected<void, std::string> start_detached(const std::string& program,
                                                  const std::vector<std::string>& args) const override {
    return win::start_detached(program, args);
  }
  // The game is a Windows program here: it reads the paths as Windows shows them.
  SteamCommand steam_command(const std::string& client) const override { return {client, {}}; }
  std::string game_path_argument(const fs::path& folder) const override { return win::display(folder); }
  std::vector<std::string> running_executable_names() const override { return win::running_executable_names(); }
  // The portable bundle is a Linux form; Windows installs through its installer.
  std::optional<fs::path> portable_bundle() const override { return std::nullopt; }
  std::expected<void, std::string> install_menu_entry(const fs::path&) const override {
    return std::unexpected(std::string("menu entries are made by the installer on Windows"));
  }
  std::expected<void, std::string> remove_menu_entry() const override { return {}; }
  bool has_menu_entry() const override { return false; }
  std::expected<fs::path, std::string> executable_path() const override { return win::own_executable(); }

  std::expected<void, std::string> register_url_schemes(std::span<const std::string> schemes,
                                                        const fs::path& exe) const override {
    return win::register_schemes(schemes, exe);
  }
  std::expected<void, std::string> unregister_url_schemes(std::span<const std::string> schemes) const override {
    return win::unregister_schemes(schemes);
  }

  std::expected<void, std::string> make_dir_link(const fs::path& target, const fs::path& link) const override {
    return win::make_junction(target, link);
  }
  std::expected<void, std::string> hard_link_or_copy(const fs::path& from, const fs::path& to) const override {
    return win::hard_link_or_copy(from, to);
  }
  std::expected<void, std::string> remove_link(const fs::path& path) const override { return win::remove_link(path); }
  std::optional<fs::path> dir_link_target(const fs::path& path) const override { return win::junction_target(path); }
  std::expected<std::unique_ptr<OwnFolder>, std::string> open_own_folder(const fs::path& path) const override {
    return win::open_own_folder(path);
  }
};

}  // namespace

std::unique_ptr<Platform> make_native_platform() { return std::make_unique<WindowsPlatform>(); }

}  // namespace tw::platform
