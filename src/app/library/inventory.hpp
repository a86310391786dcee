// The local mod inventory: which addons are installed in the game's own addons folder and in
// the launcher's library, merged by GUID (the library copy wins), with the cached versions and
// the game's per-addon enabled / favourite flags, sorted by name. Also the two addons roots,
// where the game keeps its per-addon settings file, and the lookup of one mod's directory,
// which verification, repair, activation, pre-flight and presets share.
//
// Every call reads the disk afresh and keeps nothing. The configuration and the Steam slot are
// read only through their own locks (a snapshot, a copy). Safe on any thread, several at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/json.hpp"
#include "app/library/verify_records.hpp"

namespace tw::app {

struct SharedState;

inline constexpr char kSourceGame[] = "game";
inline constexpr char kSourceLibrary[] = "library";

struct LocalModFile {
  std::string name;
  uint64_t size = 0;
  bool isDownloaded = false;
  bool isCorrupted = false;
  bool operator==(const LocalModFile&) const = default;
};

struct LocalMod {
  std::string guid;  // upper case
  std::string name;
  std::optional<std::string> summary;
  std::string version;                      // empty when the meta gives none
  std::vector<std::string> versionsCached;  // ascending byte order
  uint64_t sizeBytes = 0;
  std::vector<std::string> dependencies;
  std::vector<LocalModFile> files;
  std::string dirPath;
  std::optional<bool> enabled;   // the game's "m_bIsEnabled"
  std::optional<bool> favorite;  // the game's "m_bIsFavorite"
  bool corrupted = false;
  std::string source;  // kSourceGame or kSourceLibrary
  std::vector<std::string> warnings;  // descriptive files left unread, and why
  // The last verification of this folder, while its files are as they were then.
  std::optional<VerifyRecord> lastCheck;
};

// {"guid", "name", "summary", "version", "versionsCached", "sizeBytes", "dependencies",
//  "files": [{"name", "size", "isDownloaded", "isCorrupted"}], "dirPath", "enabled", "favorite",
//  "corrupted", "source", "warnings", "lastCheck": {"at", "ok", "checkedFiles", "badFiles"}},
//  in that order; absent optionals are null.
Json to_json(const LocalMod& mod);

// The game's addons folder: the Steam slot's `defaultAddonsDir` when set, else the game's
// Documents folder + "My Games/ArmaReforger/addons"; nothing when neither is known. The
// folder need not exist.
std::optional<std::filesystem::path> game_addons_dir(const SharedState& state);

// `libraryDir` + "addons", or nothing while no library folder is configured.
std::optional<std::filesystem::path> library_addons_dir(const SharedState& state);

// The game's settings file of one addon: <parent of the game addons folder>/profile/.save/
// <app1874880_user…>/workshop/I<GUID upper case>.json. The first user folder (listing order)
// whose file exists wins; when none has it, `for_writing` gives the path in the first user
// folder and reading gives nothing. Nothing without a user folder, and nothing for a GUID that
// is not a safe file-name piece.
std::optional<std::filesystem::path> locate_addon_settings(const SharedState& state, std::string_view guid,
                                                           bool for_writing);

// Both roots scanned, merged and sorted by lower-cased name (stable). Never fails: an absent or
// unreadable root, a non-addon directory, a broken meta or settings file contribute nothing or
// null values.
std::vector<LocalMod> scan_inventory(const SharedState& state);

// The directory of the mod with `guid` (any case), by the GUID in the directory's name: the
// library root first, then the game root, entries in listing order, quarantined copies
// (".corrupt-" in the name) ignored. Nothing when no root has it.
std::optional<std::filesystem::path> find_mod_dir(const SharedState& state, std::string_view guid);

struct ModCopy {
  std::filesystem::path dir;
  const char* source;  // kSourceGame or kSourceLibrary
};

// Every directory of the mod with `guid` that a scan would read: by the GUID in the directory's
// name or, for a name that carries none, by the meta's id; the library root first, then the
// game root, quarantined copies and ".tmp" folders ignored.
std::vector<ModCopy> find_mod_copies(const SharedState& state, std::string_view guid);

// ASCII upper case, the form in which GUIDs are compared.
std::string upper_guid(std::string_view guid);

}  // namespace tw::app
