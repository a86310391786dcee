// The operating-system seam. Everything the launcher needs from the OS that is not plain file
// I/O goes through this interface: well-known folders, the Steam root, the credential store,
// process start and listing, links, and the URL-scheme registration. `LinuxPlatform` is the
// real back end here, `FakePlatform` serves tests, and a Win32 back end can be added beside
// them without touching the callers.
//
// Thread safety: implementations are safe to call from any thread at the same time.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw/platform/own_folder.hpp"

namespace tw::platform {

namespace fs = std::filesystem;

// --- network and processes: types ---------------------------------------------------------

// One UDP socket bound to the IPv4 any-address on a port the system picks, used for one
// request/reply conversation with one peer. Closed when destroyed. Errors carry the system's
// own text (or the resolver's), so callers can say which step failed.
//
// Thread safety: one socket belongs to one caller; different sockets are independent.
class UdpSocket {
 public:
  virtual ~UdpSocket() = default;

  // Resolves `host` (a name or an IPv4 literal) with the system resolver and connects to the
  // first IPv4 address that is accepted; IPv6 addresses are passed over. Error: the resolver's
  // text, the last connect error, or "could not resolve to any address" when resolution gave
  // no IPv4 address.
  virtual std::expected<void, std::string> connect(const std::string& host, uint16_t port) = 0;

  // Sends one datagram to the connected peer. Error: the system's text.
  virtual std::expected<void, std::string> send(std::span<const uint8_t> datagram) = 0;

  // Waits at most `timeout` (counted from this call) for one datagram from the peer and copies
  // it into `buffer` (a longer one is cut). Returns its length, or nothing when none came in
  // time. Error: the system's text (for example a refused port reported by the peer's host).
  virtual std::expected<std::optional<size_t>, std::string> receive(std::span<uint8_t> buffer,
                                                                     std::chrono::milliseconds timeout) = 0;
};

// What a finished program wrote. `exit_code` is the exit status, or -1 when it was ended by a
// signal.
struct ProcessOutput {
  int exit_code = 0;
  std::string out;
  std::string err;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // --- well-known folders -------------------------------------------------------------
  // The launcher's own per-user data folder ("…/TWLauncher"), or nothing when the system has
  // no per-user configuration folder. Not created here.
  virtual std::optional<fs::path> config_dir() const = 0;

  // The launcher's per-user cache folder ("…/twlauncher": XDG cache home, else ~/.cache;
  // local AppData on Windows), for files that may be lost at any time. Nothing when the system
  // has no such folder. Not created here.
  virtual std::optional<fs::path> cache_dir() const = 0;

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

  // A path as text, for the page, the JSON files and command lines: native separators, UTF-8;
  // on Linux bytes that are not UTF-8 are kept as the escapes of core::path_text_from_bytes,
  // so that core::path_from_utf8 of the text names the same file again.
  virtual std::string display_path(const fs::path& path) const = 0;

  // --- credential store ---------------------------------------------------------------
  // Secrets are kept by name in the per-user protected store, never in plain files.
  // Loading an absent entry gives std::nullopt; deleting an absent entry succeeds.
  virtual std::expected<std::optional<std::string>, std::string> load_secret(std::string_view name) const = 0;
  virtual std::expected<void, std::string> store_secret(std::string_view name, std::string_view value) const = 0;
  virtual std::expected<void, std::string> delete_secret(std::string_view name) const = 0;

  // --- durable files --------------------------------------------------------------------------
  // A file that is replaced by writing a sibling and renaming it over the old one survives the
  // death of the process by the rename alone; surviving a power loss also needs the new bytes on
  // the storage device before the rename, and the folder's new entry after it.

  // Creates or truncates `path`, writes `bytes` and returns once they are on the storage
  // device. Error: the system's text.
  virtual std::expected<void, std::string> write_file_synced(const fs::path& path, std::string_view bytes) const = 0;

  // Returns once the entries of the folder `dir` (a rename into it, a new link or folder) are
  // on the storage device. Error: the system's text.
  virtual std::expected<void, std::string> sync_folder(const fs::path& dir) const = 0;

  // Returns once everything written so far to the file system that holds `path` (data and
  // entries) is on the storage device: one flush for work that made many folders. Error: the
  // system's text.
  virtual std::expected<void, std::string> sync_file_system(const fs::path& path) const = 0;

  // --- disk space -------------------------------------------------------------------------
  struct DiskSpace {
    uint64_t free_bytes = 0;   // what this user may still write
    uint64_t total_bytes = 0;  // the file system's size
    bool operator==(const DiskSpace&) const = default;
  };
  // The space of the file system that holds `path`; when `path` does not exist yet, of the
  // nearest folder above it that does (a move's target is often made later). Error: the
  // system's text.
  virtual std::expected<DiskSpace, std::string> disk_space(const fs::path& path) const = 0;

  // --- network and processes ------------------------------------------------------------
  // A fresh UDP socket bound to 0.0.0.0:0. Error: the system's text.
  virtual std::expected<std::unique_ptr<UdpSocket>, std::string> open_udp_socket() const = 0;

  // Runs `program` (found on the system search path) with `args`, without a console window,
  // with empty standard input and standard output and error captured; returns once the
  // program has exited and both streams are read to their end. Error: it could not be
  // started (the text says why).
  virtual std::expected<ProcessOutput, std::string> run_captured(const std::string& program,
                                                                 const std::vector<std::string>& args) const = 0;

  // The arguments of the system "ping" tool for one echo request to `host`, waiting at most
  // 1.2 seconds for the answer ("-n 1 -w 1200 host" on Windows, "-c 1 -W 1.2 host" here).
  virtual std::vector<std::string> ping_arguments(const std::string& host) const = 0;

  // --- desktop notifications ------------------------------------------------------------
  // Shows `title` and `body` through the desktop's notification service and returns once the
  // service took it (it is shown and removed by the service). Error: the service is absent or
  // refused it (the text says why); callers treat that as "not shown", never as a failure.
  // Both are plain text, shown as they stand whatever markup they hold.
  virtual std::expected<void, std::string> show_notification(const std::string& title, const std::string& body) const = 0;

  // --- diagnostics ----------------------------------------------------------------------
  // A moment as the player's wall clock shows it, in calendar fields: month 1-12, day 1-31,
  // hour 0-23, minute 0-59, second 0-60.
  struct LocalTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const LocalTime&) const = default;
  };
  // `when` in the system's local time zone (the standard library here has no zone database,
  // so the OS converts). Falls back to UTC when the system cannot convert.
  virtual LocalTime local_time(std::chrono::system_clock::time_point when) const = 0;

  // --- game launch and the URL-scheme registration --------------------------------------------
  // Starts `program` (a path, or a name found on the system search path) with `args` as a
  // process of its own that outlives the launcher: no console, its own session / process
  // group, standard streams on the null device, no descriptor of ours, not waited for (and
  // reaped without blocking the caller, so it leaves no zombie). Returns once the program is
  // running. Error: the system's text when it could not be started (missing, not executable).
  virtual std::expected<void, std::string> start_detached(const std::string& program,
                                                          const std::vector<std::string>& args) const = 0;

  // How the Steam client `client` (the configured or detected steam.sh / steam.exe, as text)
  // is started with arguments: the program to run and the arguments that go before the
  // caller's. Steam installed as a Flatpak is started as `flatpak run com.valvesoftware.Steam`
  // (flatpak found on the search path): its steam.sh run from outside would start a Steam
  // outside the sandbox its files belong to. Otherwise the client itself, with none.
  struct SteamCommand {
    std::string program;
    std::vector<std::string> leading_args;
    bool operator==(const SteamCommand&) const = default;
  };
  virtual SteamCommand steam_command(const std::string& client) const = 0;

  // How the folder `folder` is written on the game's command line. Where the game runs under
  // a compatibility layer (Proton), as the layer's Windows path of the folder's real location:
  // links resolved, then "Z:" (the layer's drive for the root, in every prefix, whatever drive
  // the game itself starts on) and the path with backslashes. Where the game is a native
  // program, its display path.
  virtual std::string game_path_argument(const fs::path& folder) const = 0;

  // The executable names of the running processes, taken afresh at each call: every process
  // contributes the kernel's name for it and the file name of its first argument (where a
  // compatibility layer shows the Windows program). Duplicates are possible; order is none.
  virtual std::vector<std::string> running_executable_names() const = 0;

  // The full path of this program's own executable. Error: the system's text.
  virtual std::expected<fs::path, std::string> executable_path() const = 0;

  // Makes `exe` the current user's handler of the URL `schemes` (links open as `exe` with the
  // link as its single argument), replacing an earlier registration. Error: the system's text
  // with what could not be written; what was written before the failure stays.
  virtual std::expected<void, std::string> register_url_schemes(std::span<const std::string> schemes,
                                                                const fs::path& exe) const = 0;
  // Removes that registration of `schemes`. Nothing registered is success. Error: the
  // system's text with what could not be removed.
  virtual std::expected<void, std::string> unregister_url_schemes(std::span<const std::string> schemes) const = 0;

  // --- the portable bundle ---------------------------------------------------------------------
  // The folder of the portable bundle this program runs from (its start program, the file a
  // player runs, is <folder>/twlauncher), or nothing for an installed copy.
  virtual std::optional<fs::path> portable_bundle() const = 0;
  // Puts the bundle into the desktop's applications menu: an entry starting its start program,
  // and its icon, in the user's data folder (replacing an earlier one). Error: the system's text.
  virtual std::expected<void, std::string> install_menu_entry(const fs::path& bundle) const = 0;
  // Takes that entry and icon away; none there is success. Error: the system's text.
  virtual std::expected<void, std::string> remove_menu_entry() const = 0;
  // Whether the entry is there.
  virtual bool has_menu_entry() const = 0;

  // --- links ---------------------------------------------------------------------------------
  // The mod library's profile folders hold one directory link per mod, and its version cache
  // is made of hard links. Windows: directory junctions and NTFS hard links; Linux: symbolic
  // links to the absolute target and link(2).

  // Creates at `link` a directory link to `target` (made absolute; it need not exist). Fails
  // when anything already stands at `link`. Error: the system's text.
  virtual std::expected<void, std::string> make_dir_link(const fs::path& target, const fs::path& link) const = 0;

  // Creates the file `to` as a hard link to `from` (a file, or a link, which is linked itself
  // and never followed). Where the file system cannot link the two (another volume, no hard
  // link support, the link count at its limit) the file is copied instead. Fails when
  // anything already stands at `to`. Error: the system's text.
  virtual std::expected<void, std::string> hard_link_or_copy(const fs::path& from, const fs::path& to) const = 0;

  // Removes whatever stands at `path` when it is a directory link, an empty directory or a
  // file, never following a link (the link's target is left alone). A directory with content
  // stays and gives an error. Nothing at `path` is success. Error: the system's text.
  virtual std::expected<void, std::string> remove_link(const fs::path& path) const = 0;

  // The target stored in the directory link at `path`, or nothing when `path` is not a
  // directory link or cannot be read.
  virtual std::optional<fs::path> dir_link_target(const fs::path& path) const = 0;

  // Opens the folder `path` to work in by name (own_folder.hpp). `path` itself is followed
  // where a link leads (the player chose it); the folders opened from it are not. Error: the
  // system's text.
  virtual std::expected<std::unique_ptr<OwnFolder>, std::string> open_own_folder(const fs::path& path) const = 0;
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
