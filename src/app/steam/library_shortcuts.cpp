/*
 * Adds, removes and reports the launcher's entries in the shortcuts.vdf of each Steam account. A
 * change runs in a fixed order: refuse while Steam runs, parse every account's file into memory,
 * then edit and write the accounts one by one, each with its artwork. Since all parsing comes
 * before the first write, one bad file stops the change with nothing touched, while a write that
 * fails later leaves the earlier accounts changed. Adding and removing find entries through the
 * same matcher, and the appid ties an entry to its images.
 */
#include "app/steam/library_shortcuts.hpp"

#include "app/update/launcher_path.hpp"

#include <algorithm>
#include <system_error>

#include "app/io/file_bytes.hpp"
#include "app/io/rename_into_place.hpp"
#include "tw/core/steam_shortcuts.hpp"

namespace tw::app {
namespace {

namespace fs = std::filesystem;
using core::SteamShortcut;

constexpr char kNoSteamMessage[] = "Steam is not installed (no Steam folder found)";

bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

bool has_tag(const SteamShortcut& s) { return std::ranges::find(s.tags, kShortcutTag) != s.tags.end(); }

// A profile's entry is recognised by its launch options alone, so it is still found after the
// profile was renamed. The launcher's own entry has no launch options, which is true of many other
// shortcuts too, so its name and tag must match as well.
core::ShortcutMatch matcher(const ShortcutSubject& subject) {
  if (subject.profile_id.empty()) {
    return [](const SteamShortcut& s) { return s.app_name == kLauncherShortcutName && s.launch_options.empty() && has_tag(s); };
  }
  // The lambda owns its copy of the options, so the matcher may outlive the subject.
  return [options = shortcut_launch_options(subject)](const SteamShortcut& s) { return s.launch_options == options; };
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// One account's file between reading and writing: edited in memory, then written back to the path
// it came from.
struct AccountFile {
  fs::path path;
  core::ShortcutsFile file;
};

// Every account's file, read and checked; absent files are empty ones. Nothing is written here.
std::expected<std::vector<AccountFile>, std::string> read_accounts(const platform::Platform& platform) {
  const auto root = platform.steam_root();
  if (!root) return std::unexpected(std::string(kNoSteamMessage));
  const auto files = account_shortcut_files(*root);
  if (files.empty()) {
    return std::unexpected("No Steam account found under " + platform.display_path(*root / "userdata"));
  }
  std::vector<AccountFile> accounts;
  for (const auto& path : files) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link counts as present and goes on to
    // the read instead of passing for an empty file.
    if (!fs::exists(fs::symlink_status(path, ec))) {
      accounts.push_back({path, core::empty_shortcuts_file()});
      continue;
    }
    auto bytes = read_file_bytes(path);
    if (!bytes) return std::unexpected("Could not read " + platform.display_path(path) + " (" + bytes.error() + ")");
    auto parsed = core::parse_shortcuts_file(*bytes);
    if (!parsed) {
      return std::unexpected(platform.display_path(path) + " is " + parsed.error() + "; nothing was changed");
    }
    accounts.push_back({path, std::move(*parsed)});
  }
  return accounts;
}

std::expected<void, std::string> write_account(const platform::Platform& platform, const AccountFile& account) {
  // The temporary stands beside its target, as shortcuts.vdf.twlauncher-tmp, because a rename
  // cannot cross file systems.
  fs::path temp = account.path;
  temp += ".twlauncher-tmp";
  if (auto done = replace_file(platform, temp, account.path, core::write_shortcuts_file(account.file)); !done) {
    return std::unexpected("Could not write " + platform.display_path(account.path) + " (" + done.error().cause + ")");
  }
  return {};
}

struct ArtFile {
  std::string suffix;  // after the appid: "p.png", ".png", "_hero.png", "_logo.png", "_icon.png"
  ShortcutArtKind kind;
};

// Adding and removing both walk this table, so a suffix taken out of it would leave that image
// behind on removal. The icon must stay last: add_steam_shortcut takes a full set of images as the
// sign that the icon was drawn.
const ArtFile kArtFiles[] = {{"p.png", ShortcutArtKind::portrait},
                             {".png", ShortcutArtKind::capsule},
                             {"_hero.png", ShortcutArtKind::hero},
                             {"_logo.png", ShortcutArtKind::logo},
                             {"_icon.png", ShortcutArtKind::icon}};

fs::path grid_dir(const fs::path& shortcuts_file) { return shortcuts_file.parent_path() / "grid"; }

}  // namespace

std::string shortcut_app_name(const ShortcutSubject& subject) {
  if (subject.profile_id.empty()) return kLauncherShortcutName;
  return "Arma Reforger \u00b7 " + subject.profile_name;
}

std::string shortcut_launch_options(const ShortcutSubject& subject) {
  if (subject.profile_id.empty()) return {};
  return std::string(kLaunchProfileFlag) + " " + subject.profile_id;
}

bool is_shortcut_safe_profile_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  // Explicit ranges keep the answer independent of the locale and refuse every byte outside ASCII.
  return std::ranges::all_of(id, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

bool steam_is_running(const platform::Platform& platform) {
  for (const auto& name : platform.running_executable_names()) {
    if (name == "steam" || equals_ascii_case_insensitive(name, "steam.exe")) return true;
  }
  return false;
}

std::vector<fs::path> account_shortcut_files(const fs::path& steam_root) {
  std::vector<fs::path> files;
  std::error_code ec;
  // A missing userdata folder sets ec and the loop never starts, so the result is empty.
  // read_accounts turns that into an error, while shortcuts_status reports 0 accounts.
  for (fs::directory_iterator it(steam_root / "userdata", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool digits = !name.empty() && std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; });
    // The folder test has its own error code, because a failure stored in ec would end the whole
    // loop.
    std::error_code dir_ec;
    if (!digits || name == "0" || !it->is_directory(dir_ec)) continue;
    files.push_back(it->path() / "config" / "shortcuts.vdf");
  }
  // Directory order is unspecified, so sorting gives a stable one. It compares text, not numbers:
  // account 10 comes before account 9.
  std::ranges::sort(files);
  return files;
}

Json to_json(const ShortcutsStatus& s) {
  return Json{{"accounts", s.accounts}, {"steamRunning", s.steamRunning}, {"launcher", s.launcher},
              {"profileIds", s.profileIds}, {"unreadable", s.unreadable}};
}

Json to_json(const ShortcutChange& c) { return Json{{"accounts", c.accounts}, {"appid", c.appid}, {"warnings", c.warnings}}; }

// Unlike the changes, this also works while Steam runs, and a file that fails is listed in the
// result instead of failing the call.
std::expected<ShortcutsStatus, std::string> shortcuts_status(const platform::Platform& platform) {
  const auto root = platform.steam_root();
  if (!root) return std::unexpected(std::string(kNoSteamMessage));
  ShortcutsStatus status;
  status.steamRunning = steam_is_running(platform);
  const std::string prefix = std::string(kLaunchProfileFlag) + " ";
  const auto launcher = matcher({});
  for (const auto& path : account_shortcut_files(*root)) {
    ++status.accounts;
    std::error_code ec;
    if (!fs::exists(path, ec)) continue;
    const auto bytes = read_file_bytes(path);
    // A failed read and a failed parse are folded into one result, so both end up in unreadable.
    auto parsed = bytes ? core::parse_shortcuts_file(*bytes)
                        : std::expected<core::ShortcutsFile, std::string>(std::unexpected(bytes.error()));
    if (!parsed) {
      status.unreadable.push_back(platform.display_path(path));
      continue;
    }
    for (const auto& s : core::list_shortcuts(*parsed)) {
      if (launcher(s)) status.launcher = true;
      if (!s.launch_options.starts_with(prefix)) continue;
      std::string id = s.launch_options.substr(prefix.size());
      // "--launch-profile abc" yields "abc", but "--launch-profile abc -x" yields "abc -x", which
      // the space rules out. An id present in several accounts is listed once.
      if (is_shortcut_safe_profile_id(id) && std::ranges::find(status.profileIds, id) == status.profileIds.end()) {
        status.profileIds.push_back(std::move(id));
      }
    }
  }
  return status;
}

std::expected<ShortcutChange, std::string> add_steam_shortcut(const platform::Platform& platform,
                                                              const ShortcutArtPainter& painter,
                                                              const ShortcutSubject& subject) {
  if (steam_is_running(platform)) return std::unexpected(std::string(kCloseSteamFirstMessage));
  auto accounts = read_accounts(platform);
  if (!accounts) return std::unexpected(accounts.error());
  // The portable bundle's start program where the launcher runs from one.
  const auto exe = launcher_entry_point(platform);
  if (!exe) return std::unexpected("Could not name the launcher's own file (" + exe.error() + ")");

  ShortcutChange change;
  const std::string title = subject.profile_id.empty() ? std::string(kLauncherShortcutName) : subject.profile_name;
  const std::string kicker = subject.profile_id.empty() ? std::string() : std::string("ARMA REFORGER");
  std::vector<std::pair<const ArtFile*, std::string>> art;
  // The images are drawn once, before any file is touched, and the same bytes serve every account.
  for (const auto& file : kArtFiles) {
    auto png = painter.paint(file.kind, kicker, title);
    if (png) {
      art.emplace_back(&file, std::move(*png));
    } else {
      change.warnings.push_back("Artwork not drawn (" + png.error() + ")");
      // One failure ends the drawing with a single warning, but the images already made are kept:
      // if the hero fails, the portrait and the capsule are still written.
      break;
    }
  }

  SteamShortcut shortcut{.appid = {},
                         .app_name = shortcut_app_name(subject),
                         .exe = quoted(platform.display_path(*exe)),
                         .start_dir = quoted(platform.display_path(exe->parent_path())),
                         .icon = {},
                         .launch_options = shortcut_launch_options(subject),
                         .tags = {kShortcutTag}};
  // The id is computed from the quoted path and the name, so renaming the profile or moving the
  // launcher gives a new appid and with it new artwork names.
  const uint32_t appid = core::shortcut_appid(shortcut.exe, shortcut.app_name);
  change.appid = appid;
  const auto same = matcher(subject);
  for (auto& account : *accounts) {
    const fs::path grid = grid_dir(account.path);
    // The icon path is set only when the icon was drawn; otherwise the entry would name a file
    // this change does not write.
    shortcut.icon = art.size() == std::size(kArtFiles)
                        ? platform.display_path(grid / (std::to_string(appid) + "_icon.png"))
                        : std::string();
    // An entry of an earlier executable path or name has another appid: its artwork goes.
    for (const auto& s : core::list_shortcuts(account.file)) {
      if (!same(s)) continue;
      // An entry that stores no appid gets the one computed from its own path and name.
      const uint32_t old = s.appid.value_or(core::shortcut_appid(s.exe, s.app_name));
      // Images under the current appid stay: they are overwritten below, or remain in use when
      // drawing failed.
      if (old == appid) continue;
      for (const auto& file : kArtFiles) {
        std::error_code ec;
        fs::remove(grid / (std::to_string(old) + file.suffix), ec);
      }
    }
    // This must follow the loop above, since replacing the entry loses the old appid its artwork
    // is found by.
    core::put_shortcut(account.file, shortcut, same);
    std::error_code ec;
    fs::create_directories(account.path.parent_path(), ec);
    // The entry is written before its artwork. A failure here ends the change, whereas a failed
    // image below only adds a warning.
    if (auto written = write_account(platform, account); !written) return std::unexpected(written.error());
    ++change.accounts;
    if (art.empty()) continue;
    fs::create_directories(grid, ec);
    for (const auto& [file, png] : art) {
      const fs::path target = grid / (std::to_string(appid) + file->suffix);
      fs::path temp = target;
      temp += ".twlauncher-tmp";
      if (auto done = replace_file(platform, temp, target, png); !done) {
        change.warnings.push_back("Artwork not written to " + platform.display_path(target) + " (" + done.error().cause + ")");
      }
    }
  }
  return change;
}

std::expected<ShortcutChange, std::string> remove_steam_shortcut(const platform::Platform& platform,
                                                                 const ShortcutSubject& subject) {
  if (steam_is_running(platform)) return std::unexpected(std::string(kCloseSteamFirstMessage));
  auto accounts = read_accounts(platform);
  if (!accounts) return std::unexpected(accounts.error());
  ShortcutChange change;
  const auto match = matcher(subject);
  for (auto& account : *accounts) {
    const auto removed = core::remove_shortcuts(account.file, match);
    // An account without a match is not written, so its file keeps its bytes and an absent one is
    // not created.
    if (removed.empty()) continue;
    if (auto written = write_account(platform, account); !written) return std::unexpected(written.error());
    ++change.accounts;
    // 0 marks an appid not set yet; removed is not empty here, so front is valid.
    if (change.appid == 0) change.appid = removed.front();
    // Images go only after the file was written, so a failed write leaves the entry with its
    // artwork. Deletion errors are ignored, and an image that is already gone is not one.
    for (const uint32_t appid : removed) {
      for (const auto& file : kArtFiles) {
        std::error_code ec;
        fs::remove(grid_dir(account.path) / (std::to_string(appid) + file.suffix), ec);
      }
    }
  }
  return change;
}

}  // namespace tw::app
