// The launcher's entries in Steam's library: one non-Steam shortcut per profile (it starts the
// launcher with --launch-profile <id>) and one for the launcher itself, written into the
// shortcuts.vdf of every Steam account under the Steam root, with artwork in the account's
// config/grid/ folder named by the shortcut's appid.
//
// Steam reads those files when it starts and writes them back when it exits, so every change
// is refused while a Steam process runs. A file that does not read back as one Steam writes is
// never replaced: the whole change is refused before any account is written. Entries other
// than the launcher's own keep their bytes. Each file is replaced whole through a flushed
// temporary (rename_into_place.hpp).
//
// Plain file-system work, on the calling thread; calls for one Steam root must not overlap (the
// commands that use it run one at a time, under SharedState::shortcuts_mutex).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/json.hpp"
#include "app/steam/shortcut_art.hpp"
#include "tw/platform/platform.hpp"

namespace tw::app {

inline constexpr char kCloseSteamFirstMessage[] = "Close Steam first — it rewrites its library shortcuts when it exits";
inline constexpr char kShortcutTag[] = "TWLauncher";
inline constexpr char kLauncherShortcutName[] = "TWLauncher";
inline constexpr char kLaunchProfileFlag[] = "--launch-profile";

// What a shortcut starts: the profile with `profile_id` (named `profile_name`), or the launcher
// itself when `profile_id` is empty.
struct ShortcutSubject {
  std::string profile_id;
  std::string profile_name;
};

// "Arma Reforger · {name}", or "TWLauncher" for the launcher itself.
std::string shortcut_app_name(const ShortcutSubject& subject);
// "--launch-profile {id}", or empty for the launcher itself.
std::string shortcut_launch_options(const ShortcutSubject& subject);

// True when `id` may stand on Steam's command line for a profile: 1 to 64 ASCII letters,
// digits, "-" and "_". Steam splits launch options at spaces and quotes, so nothing else passes.
bool is_shortcut_safe_profile_id(std::string_view id);

// True while a process of the Steam client runs ("steam", or "steam.exe" in any letter case).
bool steam_is_running(const platform::Platform& platform);

// userdata/<account>/config/shortcuts.vdf for every account folder (all digits, not "0") under
// `steam_root`, in name order; the files need not exist yet.
std::vector<std::filesystem::path> account_shortcut_files(const std::filesystem::path& steam_root);

struct ShortcutsStatus {
  uint32_t accounts = 0;                // account folders found
  bool steamRunning = false;
  bool launcher = false;                // the launcher's own entry is in some account's file
  std::vector<std::string> profileIds;  // profiles with an entry in some account's file, in file order
  std::vector<std::string> unreadable;  // display paths of files that do not read as Steam's
};

// {"accounts", "steamRunning", "launcher", "profileIds", "unreadable"}.
Json to_json(const ShortcutsStatus& status);

// What the Steam root holds now. Error: "Steam is not installed (no Steam folder found)".
std::expected<ShortcutsStatus, std::string> shortcuts_status(const platform::Platform& platform);

struct ShortcutChange {
  uint32_t accounts = 0;  // files written
  uint32_t appid = 0;     // the entry's appid (added), or the first taken out (removed)
  std::vector<std::string> warnings;  // artwork that could not be drawn or written
};

// {"accounts", "appid", "warnings"}.
Json to_json(const ShortcutChange& change);

// Adds the subject's shortcut to every account (replacing an earlier one of the same subject in
// place) with its artwork. Errors: kCloseSteamFirstMessage; "Steam is not installed (no Steam
// folder found)"; "No Steam account found under {root}/userdata"; "{file} is not a file Steam
// writes ({fault}); nothing was changed"; "Could not write {file} ({error})" (accounts written
// before it keep the entry); the executable's path error.
std::expected<ShortcutChange, std::string> add_steam_shortcut(const platform::Platform& platform,
                                                              const ShortcutArtPainter& painter,
                                                              const ShortcutSubject& subject);

// Takes the subject's shortcut (found by its launch options; the launcher's by its name and
// empty launch options) and its artwork out of every account. No entry anywhere is success with
// accounts 0. Errors as add_steam_shortcut's.
std::expected<ShortcutChange, std::string> remove_steam_shortcut(const platform::Platform& platform,
                                                                 const ShortcutSubject& subject);

}  // namespace tw::app
