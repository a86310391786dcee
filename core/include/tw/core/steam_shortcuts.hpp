// Steam's library shortcuts ("non-Steam games"), as kept in userdata/<account>/config/
// shortcuts.vdf: a binary KeyValues file whose outer map holds one map "shortcuts", whose
// entries are maps named "0", "1", … with the fields below. Steam writes the field names in
// its own capitals in new files and in lower case in old ones, so they are matched without
// regard to letter case.
//
// Editing keeps every entry it does not touch exactly as it was, bytes and index included.
//
// Pure functions; safe on any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw/core/binary_vdf.hpp"

namespace tw::core {

struct SteamShortcut {
  std::optional<uint32_t> appid;  // when reading: as stored (old files have none); ignored when writing
  std::string app_name;
  std::string exe;        // as Steam stores it, usually in double quotes
  std::string start_dir;  // likewise
  std::string icon;
  std::string launch_options;
  std::vector<std::string> tags;

  friend bool operator==(const SteamShortcut&, const SteamShortcut&) = default;
};

// Steam's id of a shortcut: the CRC-32 of `exe` (as stored, quotes included) followed by
// `app_name`, with the high bit set. Its artwork in config/grid/ is named by this number.
uint32_t shortcut_appid(std::string_view exe, std::string_view app_name);

// The checked tree of one file.
struct ShortcutsFile {
  std::vector<BinaryVdfNode> root;  // the outer map's nodes; exactly one is the map "shortcuts"
};

// Error: "not a file Steam writes: " and the reason, which names the fault (the reader's
// messages, "no map \"shortcuts\" at its top", "more than the map \"shortcuts\" at its top",
// "entry \"{key}\" is not a map").
std::expected<ShortcutsFile, std::string> parse_shortcuts_file(std::string_view bytes);

// A file without shortcuts, as Steam writes one.
ShortcutsFile empty_shortcuts_file();

std::string write_shortcuts_file(const ShortcutsFile& file);

// The entries in file order, read leniently: absent fields are empty.
std::vector<SteamShortcut> list_shortcuts(const ShortcutsFile& file);

// An entry with Steam's fields in Steam's order: appid (computed), AppName, Exe, StartDir, icon,
// ShortcutPath, LaunchOptions, IsHidden, AllowDesktopConfig, AllowOverlay, OpenVR, Devkit,
// DevkitGameID, DevkitOverrideAppID, LastPlayTime, FlatpakAppID, tags.
BinaryVdfNode make_shortcut_entry(std::string index, const SteamShortcut& shortcut);

using ShortcutMatch = std::function<bool(const SteamShortcut&)>;

// Replaces the first entry `same` holds for by `shortcut` under that entry's index, else adds
// it under the next index (one more than the highest numeric index). Returns its appid.
uint32_t put_shortcut(ShortcutsFile& file, const SteamShortcut& shortcut, const ShortcutMatch& same);

// Takes out every entry `match` holds for; the others keep their index. Returns the appids of
// those taken out (computed where the entry stored none).
std::vector<uint32_t> remove_shortcuts(ShortcutsFile& file, const ShortcutMatch& match);

}  // namespace tw::core
