// The operating-system seam. Everything the launcher needs from the OS that is not plain file
// I/O goes through this interface: well-known folders, the Steam root, the credential store,
// process start and listing, links, and the URL-scheme registration. `LinuxPlatform` is the
// real back end here, `FakePlatform` serves tests, and a Win32 back end can be added beside
// them without touching the callers.
//
// Thread safety: implementations are safe to call from any thread at the same time.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw::platform {

namespace fs = std::filesystem;

class Platform {
 public:
  virtual ~Platform() = default;

  // --- well-known folders -------------------------------------------------------------
  // The launcher's own per-user data folder ("…/TWLauncher"), or nothing when the system has
  // no per-user configuration folder. Not created here.
  virtual std::optional<fs::path> config_dir() const = 0;

  // The Steam client's root folder, or nothing when no Steam installation is registered.
  virtual std::optional<fs::path> steam_root() const = 0;

  // File name of the Steam client executable inside the root ("steam.sh" / "steam.exe").
  virtual std::string steam_client_name() const = 0;

  // The player's Documents folder as the game sees it. `steam_libraries` are the Steam
  // library folders in search order: where the game runs through a compatibility layer its
  // Documents live inside the first library's prefix that has one.
  virtual std::optional<fs::path> documents_dir(std::span<const fs::path> steam_libraries) const = 0;

  virtual std::optional<fs::path> downloads_dir() const = 0;
  virtual std::optional<fs::path> desktop_dir() const = 0;

  // How a path is shown to the player (native separators, UTF-8, invalid bytes as U+FFFD).
  virtual std::string display_path(const fs::path& path) const = 0;

  // --- credential store ---------------------------------------------------------------
  // Secrets are kept by name in the per-user protected store, never in plain files.
  // Loading an absent entry gives std::nullopt; deleting an absent entry succeeds.
  virtual std::expected<std::optional<std::string>, std::string> load_secret(std::string_view name) const = 0;
  virtual std::expected<void, std::string> store_secret(std::string_view name, std::string_view value) const = 0;
  virtual std::expected<void, std::string> delete_secret(std::string_view name) const = 0;
};

// The real back end of this build (Linux here).
std::unique_ptr<Platform> make_native_platform();

}  // namespace tw::platform

// --- the window shell: single instance, restart, environment --------------------------------
// Process-wide services of the launcher executable itself (not of the commands, which is why
// they are free functions rather than members of Platform).
#include <functional>

namespace tw::platform {

// Held by the first instance for as long as it runs: while it lives, later starts of the
// executable hand their arguments over instead of opening a window. Destroying it stops
// listening and removes what it put on disk.
class InstanceGuard {
 public:
  virtual ~InstanceGuard() = default;
};

struct InstanceClaim {
  // Set in the first instance.
  std::unique_ptr<InstanceGuard> guard;
  // Set when an instance was already running and took this start's arguments; this process
  // should end without a window.
  bool handed_over = false;
};

// Called with a later start's whole argument list (its own path first), on a thread of the
// guard's own: move the work to the main thread.
using SecondStartHandler = std::function<void(std::vector<std::string> args)>;

// Becomes the one running instance, or hands `args` to the one already running (which has
// acknowledged them when this returns). Linux: a Unix socket at
// $XDG_RUNTIME_DIR/twlauncher.sock, else /tmp/twlauncher-<uid>.sock, mode 0600; a socket left
// by an instance that died is replaced. Error: the system's text with the step that failed;
// the caller may then run without a guard.
std::expected<InstanceClaim, std::string> claim_single_instance(std::span<const std::string> args,
                                                                SecondStartHandler on_second_start);

// Replaces this process with a fresh start of the same executable (the file now at its path,
// so a replaced executable starts in its new version), with `args` after the program name
// and the same environment; no descriptor but the standard three is carried over (so helper
// processes of this run end with it). Returns only on failure, with the reason.
std::expected<void, std::string> restart_self(std::span<const std::string> args = {});

// An environment variable's value, or nothing when it is not set. For the shell's diagnostic
// switches (start-up tracing for tests and benchmarks); commands never read the environment.
std::optional<std::string> environment_variable(std::string_view name);

}  // namespace tw::platform
