// LinuxPlatform: the real back end on desktop Linux and the Steam Deck, where the game runs
// through Proton. The environment (HOME, XDG_*) decides every folder, so tests and the devhost
// point it at fixture homes.
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "detached_start.hpp"
#include "desktop_notify.hpp"
#include "disk_space.hpp"
#include "linux_folders.hpp"
#include "links.hpp"
#include "own_folder.hpp"
#include "process_capture.hpp"
#include "secret_store.hpp"
#include "self_exe.hpp"
#include "udp_socket.hpp"
#include "url_schemes.hpp"
#include "tw/core/utf8.hpp"
#include "tw/platform/on_disk_platform.hpp"
#include "tw/platform/platform.hpp"

namespace tw::platform {
namespace {

constexpr char kGameAppId[] = "1874880";

std::optional<fs::path> env_path(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  fs::path p(v);
  if (!p.is_absolute()) return std::nullopt;  // the XDG rules ignore relative values
  return p;
}

bool is_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

class LinuxPlatform final : public OnDiskPlatform {
 public:
  std::optional<fs::path> config_dir() const override {
    if (auto base = xdg_config_home()) return *base / "TWLauncher";
    return std::nullopt;
  }

  std::optional<fs::path> cache_dir() const override {
    if (auto v = env_path("XDG_CACHE_HOME")) return *v / "twlauncher";
    if (auto h = home()) return *h / ".cache" / "twlauncher";
    return std::nullopt;
  }

  // The first candidate that holds the client script; a folder without it is a leftover.
  std::optional<fs::path> steam_root() const override {
    const auto h = home();
    if (!h) return std::nullopt;
    for (const auto& candidate : linux_folders::steam_root_candidates(*h)) {
      std::error_code ec;
      if (fs::exists(candidate / steam_client_name(), ec)) return candidate;
    }
    return std::nullopt;
  }

  std::string steam_client_name() const override { return "steam.sh"; }

  std::optional<fs::path> documents_dir(std::span<const fs::path> steam_libraries) const override {
    for (const auto& library : steam_libraries) {
      const fs::path docs = library / "steamapps" / "compatdata" / kGameAppId / "pfx" / "drive_c" / "users" /
                            "steamuser" / "Documents";
      if (is_dir(docs)) return docs;
    }
    return user_dir("DOCUMENTS", "Documents");
  }

  std::optional<fs::path> downloads_dir() const override { return user_dir("DOWNLOAD", "Downloads"); }
  std::optional<fs::path> desktop_dir() const override { return user_dir("DESKTOP", "Desktop"); }

  std::string display_path(const fs::path& path) const override { return core::path_display_text(path); }

  std::expected<std::optional<std::string>, std::string> load_secret(std::string_view name) const override {
    return secret_store::load(name);
  }
  std::expected<void, std::string> store_secret(std::string_view name, std::string_view value) const override {
    return secret_store::store(name, value);
  }
  std::expected<void, std::string> delete_secret(std::string_view name) const override {
    return secret_store::remove(name);
  }

  std::expected<DiskSpace, std::string> disk_space(const fs::path& path) const override {
    return posix::disk_space(path);
  }

  std::expected<std::unique_ptr<UdpSocket>, std::string> open_udp_socket() const override {
    return posix::open_udp_socket();
  }
  std::expected<ProcessOutput, std::string> run_captured(const std::string& program,
                                                         const std::vector<std::string>& args) const override {
    return posix::run_captured(program, args);
  }
  // iputils: one echo request (-c 1), waiting at most 1.2 s for the reply (-W takes seconds).
  std::vector<std::string> ping_arguments(const std::string& host) const override {
    return {"-c", "1", "-W", "1.2", host};
  }
  std::expected<void, std::string> show_notification(const std::string& title, const std::string& body) const override {
    return desktop_notify::show(title, body);
  }

  // --- diagnostics ----------------------------------------------------------------------
  LocalTime local_time(std::chrono::system_clock::time_point when) const override {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    if (!::localtime_r(&t, &tm) && !::gmtime_r(&t, &tm)) return {};
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  }

  // --- game launch and the URL-scheme registration --------------------------------------------
  // Text becomes bytes here: a path kept as text with escaped bytes reaches the program as the
  // bytes it names.
  std::expected<void, std::string> start_detached(const std::string& program,
                                                  const std::vector<std::string>& args) const override {
    std::vector<std::string> bytes;
    bytes.reserve(args.size());
    for (const auto& a : args) bytes.push_back(core::bytes_from_path_text(a));
    return posix::start_detached(core::bytes_from_path_text(program), bytes);
  }
  SteamCommand steam_command(const std::string& client) const override {
    if (linux_folders::is_in_steam_flatpak(core::path_from_utf8(client))) {
      return {"flatpak", {"run", linux_folders::kSteamFlatpakId}};
    }
    return {client, {}};
  }
  // The game is a Windows program that Proton starts on a drive of its own; Z: is the root in
  // every prefix. Links are resolved so the path names the folder itself, not a link the game
  // might see differently; a folder that does not exist yet keeps its unresolved tail.
  std::string game_path_argument(const fs::path& folder) const override {
    std::error_code ec;
    fs::path real = fs::weakly_canonical(folder, ec);
    if (ec) real = folder.lexically_normal();
    return linux_folders::proton_path(core::path_display_text(real));
  }
  std::vector<std::string> running_executable_names() const override { return posix::running_executable_names(); }
  std::expected<fs::path, std::string> executable_path() const override {
    auto exe = posix::own_executable();
    if (!exe) return std::unexpected(exe.error());
    return fs::path(*exe);
  }
  std::expected<void, std::string> register_url_schemes(std::span<const std::string> schemes,
                                                        const fs::path& exe) const override {
    const auto files = scheme_files();
    if (!files) return std::unexpected(files.error());
    return xdg::register_schemes(*files, schemes, exe);
  }
  std::expected<void, std::string> unregister_url_schemes(std::span<const std::string> schemes) const override {
    const auto files = scheme_files();
    if (!files) return std::unexpected(files.error());
    return xdg::unregister_schemes(*files, schemes);
  }

  // --- the portable bundle ---
  // The bundle's layout: <bundle>/bin/twlauncher (this program), <bundle>/twlauncher (its start
  // program) and <bundle>/.portable.
  std::optional<fs::path> portable_bundle() const override {
    // The start program names the bundle it started from: after an update has swapped the
    // folders, this executable's own file lies in the one set aside.
    if (const auto named = env_path("TWLAUNCHER_BUNDLE"); named && is_bundle(*named)) return *named;
    const auto exe = posix::own_executable();
    if (!exe) return std::nullopt;
    const fs::path bin = fs::path(*exe).parent_path();
    if (bin.filename() != "bin") return std::nullopt;
    const fs::path bundle = bin.parent_path();
    if (!is_bundle(bundle)) return std::nullopt;
    return bundle;
  }
  static bool is_bundle(const fs::path& folder) {
    std::error_code ec;
    return fs::is_regular_file(folder / ".portable", ec) && fs::is_regular_file(folder / "twlauncher", ec);
  }
  std::expected<void, std::string> install_menu_entry(const fs::path& bundle) const override {
    const auto dirs = menu_dirs();
    if (!dirs) return std::unexpected(dirs.error());
    return xdg::install_menu_entry(dirs->first, dirs->second, bundle);
  }
  std::expected<void, std::string> remove_menu_entry() const override {
    const auto dirs = menu_dirs();
    if (!dirs) return std::unexpected(dirs.error());
    return xdg::remove_menu_entry(dirs->first, dirs->second);
  }
  bool has_menu_entry() const override {
    const auto dirs = menu_dirs();
    std::error_code ec;
    return dirs && fs::exists(dirs->first / xdg::kMenuDesktopId, ec);
  }

  // --- links ---
  std::expected<void, std::string> make_dir_link(const fs::path& target, const fs::path& link) const override {
    return posix::make_dir_link(target, link);
  }
  std::expected<void, std::string> hard_link_or_copy(const fs::path& from, const fs::path& to) const override {
    return posix::hard_link_or_copy(from, to);
  }
  std::expected<void, std::string> remove_link(const fs::path& path) const override {
    return posix::remove_link(path);
  }
  std::optional<fs::path> dir_link_target(const fs::path& path) const override {
    return posix::dir_link_target(path);
  }
  std::expected<std::unique_ptr<OwnFolder>, std::string> open_own_folder(const fs::path& path) const override {
    return posix::open_own_folder(path);
  }

 private:
  // The desktop entry lives in the XDG data home's applications folder, the defaults in the
  // XDG config home's mimeapps.list.
  static std::expected<xdg::SchemeFiles, std::string> scheme_files() {
    const auto h = home();
    const auto cfg = xdg_config_home();
    if (!h || !cfg) return std::unexpected(std::string("no home folder (HOME is not set)"));
    const fs::path data = env_path("XDG_DATA_HOME").value_or(*h / ".local" / "share");
    return xdg::SchemeFiles{data / "applications", *cfg / "mimeapps.list"};
  }

  // <data home>/applications and <data home>/icons.
  static std::expected<std::pair<fs::path, fs::path>, std::string> menu_dirs() {
    const auto h = home();
    if (!h) return std::unexpected(std::string("no home folder (HOME is not set)"));
    const fs::path data = env_path("XDG_DATA_HOME").value_or(*h / ".local" / "share");
    return std::pair{data / "applications", data / "icons"};
  }

  static std::optional<fs::path> home() { return env_path("HOME"); }

  static std::optional<fs::path> xdg_config_home() {
    if (auto v = env_path("XDG_CONFIG_HOME")) return v;
    if (auto h = home()) return *h / ".config";
    return std::nullopt;
  }

  // An XDG user directory from user-dirs.dirs, else the usual folder under home.
  static std::optional<fs::path> user_dir(const std::string& xdg_name, const char* fallback) {
    const auto h = home();
    if (!h) return std::nullopt;
    if (auto cfg = xdg_config_home()) {
      if (auto p = linux_folders::user_dir(*cfg / "user-dirs.dirs", *h, xdg_name)) return p;
    }
    return *h / fallback;
  }
};

}  // namespace

std::unique_ptr<Platform> make_native_platform() { return std::make_unique<LinuxPlatform>(); }

}  // namespace tw::platform
