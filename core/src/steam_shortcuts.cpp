/*
 * Turns Steam's shortcuts data into typed records and back. Parsing yields a tree of binary VDF
 * nodes, which stays the single source of truth. Listing, adding and removing work on that tree in
 * place, and writing serializes it whole. Each entry is decoded afresh into a SteamShortcut
 * whenever a caller's predicate has to judge it. Entries that are not touched therefore keep
 * fields this code does not know.
 */
#include "tw/core/steam_shortcuts.hpp"

#include <zlib.h>

#include <charconv>

namespace tw::core {
namespace {

constexpr char kNotSteams[] = "not a file Steam writes: ";

// Takes the first map at the top level without checking its key, relying on parse_shortcuts_file
// and empty_shortcuts_file to put nothing but "shortcuts" there. The pointer goes into file.root,
// so adding to root can invalidate it.
BinaryVdfNode* shortcuts_map(ShortcutsFile& file) {
  for (auto& node : file.root) {
    if (node.type == BinaryVdfType::map) return &node;
  }
  return nullptr;
}

const BinaryVdfNode* shortcuts_map(const ShortcutsFile& file) {
  // The cast does no harm because the other overload only searches, and the result becomes const
  // again on return.
  return shortcuts_map(const_cast<ShortcutsFile&>(file));
}

// A missing field and one of another type both read as an empty string, so an odd entry can still
// be listed.
std::string string_field(const BinaryVdfNode& entry, std::string_view key) {
  const BinaryVdfNode* node = entry.find(key);
  return node && node->type == BinaryVdfType::string ? node->bytes : std::string();
}

SteamShortcut read_entry(const BinaryVdfNode& entry) {
  SteamShortcut s;
  if (const BinaryVdfNode* id = entry.find("appid")) {
    // The file holds the id as a signed 32-bit number; the cast keeps the bits, so -2147483648
    // becomes 0x80000000. Without a usable id, appid stays unset.
    if (auto v = id->as_int32()) s.appid = static_cast<uint32_t>(*v);
  }
  s.app_name = string_field(entry, "AppName");
  s.exe = string_field(entry, "Exe");
  s.start_dir = string_field(entry, "StartDir");
  s.icon = string_field(entry, "icon");
  s.launch_options = string_field(entry, "LaunchOptions");
  if (const BinaryVdfNode* tags = entry.find("tags"); tags && tags->type == BinaryVdfType::map) {
    for (const auto& tag : tags->children) {
      if (tag.type == BinaryVdfType::string) s.tags.push_back(tag.bytes);
    }
  }
  return s;
}

std::optional<uint64_t> numeric_index(std::string_view key) {
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), value);
  // The whole key must be digits: "12" gives 12, while "12a", "-1" and a number beyond 64 bits
  // give nothing.
  if (ec != std::errc() || end != key.data() + key.size() || key.empty()) return std::nullopt;
  return value;
}

}  // namespace

// The second crc32 call continues from the first, so the result is the CRC of exe directly
// followed by app_name. Setting the top bit puts every id at 0x80000000 or above. Changing either
// string changes the id.
uint32_t shortcut_appid(std::string_view exe, std::string_view app_name) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(exe.data()), static_cast<uInt>(exe.size()));
  crc = crc32(crc, reinterpret_cast<const Bytef*>(app_name.data()), static_cast<uInt>(app_name.size()));
  return static_cast<uint32_t>(crc) | 0x80000000u;
}

std::expected<ShortcutsFile, std::string> parse_shortcuts_file(std::string_view bytes) {
  auto root = parse_binary_vdf(bytes);
  if (!root) return std::unexpected(kNotSteams + root.error());
  const BinaryVdfNode* map = nullptr;
  for (const auto& node : *root) {
    if (node.type == BinaryVdfType::map && node.key == "shortcuts") {
      if (map) return std::unexpected(std::string(kNotSteams) + "more than the map \"shortcuts\" at its top");
      map = &node;
    } else {
      // Refusing whatever else stands at the top level keeps shortcuts_map's choice of the first
      // map unambiguous.
      return std::unexpected(std::string(kNotSteams) + "more than the map \"shortcuts\" at its top");
    }
  }
  if (!map) return std::unexpected(std::string(kNotSteams) + "no map \"shortcuts\" at its top");
  for (const auto& entry : map->children) {
    if (entry.type != BinaryVdfType::map) {
      return std::unexpected(std::string(kNotSteams) + "entry \"" + entry.key + "\" is not a map");
    }
  }
  return ShortcutsFile{std::move(*root)};
}

ShortcutsFile empty_shortcuts_file() { return ShortcutsFile{{BinaryVdfNode::make_map("shortcuts")}}; }

std::string write_shortcuts_file(const ShortcutsFile& file) { return write_binary_vdf(file.root); }

std::vector<SteamShortcut> list_shortcuts(const ShortcutsFile& file) {
  std::vector<SteamShortcut> out;
  if (const BinaryVdfNode* map = shortcuts_map(file)) {
    for (const auto& entry : map->children) out.push_back(read_entry(entry));
  }
  return out;
}

// Builds a complete entry with defaults for what SteamShortcut does not carry. The id is computed
// from exe and name, and s.appid is ignored. Tags become a map keyed "0", "1" and so on, in their
// given order.
BinaryVdfNode make_shortcut_entry(std::string index, const SteamShortcut& s) {
  using N = BinaryVdfNode;
  std::vector<N> tags;
  for (size_t i = 0; i < s.tags.size(); ++i) tags.push_back(N::make_string(std::to_string(i), s.tags[i]));
  return N::make_map(std::move(index),
                     {N::make_int32("appid", static_cast<int32_t>(shortcut_appid(s.exe, s.app_name))),
                      N::make_string("AppName", s.app_name),
                      N::make_string("Exe", s.exe),
                      N::make_string("StartDir", s.start_dir),
                      N::make_string("icon", s.icon),
                      N::make_string("ShortcutPath", ""),
                      N::make_string("LaunchOptions", s.launch_options),
                      N::make_int32("IsHidden", 0),
                      N::make_int32("AllowDesktopConfig", 1),
                      N::make_int32("AllowOverlay", 1),
                      N::make_int32("OpenVR", 0),
                      N::make_int32("Devkit", 0),
                      N::make_string("DevkitGameID", ""),
                      N::make_int32("DevkitOverrideAppID", 0),
                      N::make_int32("LastPlayTime", 0),
                      N::make_string("FlatpakAppID", ""),
                      N::make_map("tags", std::move(tags))});
}

uint32_t put_shortcut(ShortcutsFile& file, const SteamShortcut& shortcut, const ShortcutMatch& same) {
  BinaryVdfNode* map = shortcuts_map(file);
  if (!map) {
    file.root.push_back(BinaryVdfNode::make_map("shortcuts"));
    map = &file.root.back();
  }
  for (auto& entry : map->children) {
    if (same(read_entry(entry))) {
      // The entry keeps its index and place in the list, but its contents are replaced as a whole.
      // The first match ends the search, so later matches stay as they are.
      entry = make_shortcut_entry(entry.key, shortcut);
      return shortcut_appid(shortcut.exe, shortcut.app_name);
    }
  }
  uint64_t next = 0;
  for (const auto& entry : map->children) {
    // Picks one more than the highest index, leaving gaps unfilled: keys "0" and "2" give "3".
    // Keys that are not numbers are skipped, and for the largest 64-bit index the sum wraps to 0
    // and is ignored.
    if (auto index = numeric_index(entry.key); index && *index + 1 > next) next = *index + 1;
  }
  map->children.push_back(make_shortcut_entry(std::to_string(next), shortcut));
  return shortcut_appid(shortcut.exe, shortcut.app_name);
}

std::vector<uint32_t> remove_shortcuts(ShortcutsFile& file, const ShortcutMatch& match) {
  std::vector<uint32_t> removed;
  BinaryVdfNode* map = shortcuts_map(file);
  if (!map) return removed;
  std::erase_if(map->children, [&](const BinaryVdfNode& entry) {
    const SteamShortcut s = read_entry(entry);
    if (!match(s)) return false;
    // Reports the id stored in the entry, and computes one only where none could be read. The
    // entries left behind keep their old indexes.
    removed.push_back(s.appid.value_or(shortcut_appid(s.exe, s.app_name)));
    return true;
  });
  return removed;
}

}  // namespace tw::core
