// The quarantine of damaged mods: a repair renames every copy of a mod (library and game
// folder) to "<name>.corrupt-<unix seconds>" beside it, so that the game fetches the addon
// again; the folders set aside are listed with their size and deleted on the player's word.
// Nothing is copied, and a link met inside a quarantined folder is removed itself, never
// followed: a quarantined copy may hold the library's directory links.
//
// Thread safety: plain functions over the file system; safe on any thread. Two repairs of the
// same mod at once each quarantine what they find; an earlier quarantine is never replaced.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/library/verify_run.hpp"

namespace tw::app {

struct SharedState;

// Quarantines every copy of the mod. The detail names the new path of a single copy, else which
// copies ("Quarantined 2 copies: library, game folder — …"); when some but not all renames
// fail, "ok" is false and the detail says which. Errors: "Mod {guid} not found — nothing to
// repair.", "Could not quarantine addon directory ({error})" (nothing was moved).
std::expected<VerifyResult, std::string> repair_mod_copies(SharedState& state, const std::string& guid);

struct QuarantinedFolder {
  std::filesystem::path path;
  std::string name;
  const char* source;               // kSourceLibrary or kSourceGame
  std::optional<std::string> guid;  // from the name, where it has one
  uint64_t sizeBytes = 0;           // files below it, links by their own length
};

// The quarantined folders of both addons roots, library first; a root that cannot be listed
// adds nothing.
std::vector<QuarantinedFolder> list_quarantined_folders(const SharedState& state);

struct QuarantineRemoval {
  uint64_t deleted = 0;
  uint64_t freedBytes = 0;
};

// Deletes the quarantined folders at `paths` (as the platform displays them), each of which
// must be one list_quarantined_folders gives now: anything else is refused before anything is
// deleted. Errors: "Not a quarantined folder: {path}", "Could not delete {path} ({error})"
// (those before it are gone).
std::expected<QuarantineRemoval, std::string> delete_quarantined_folders(const SharedState& state,
                                                                         const std::vector<std::string>& paths);
// {"deleted", "freedBytes"}
Json to_json(const QuarantineRemoval& removal);

// A quarantined folder as the page lists it: its path as the platform displays it, which is
// also what delete_quarantined_folders takes back.
struct ShownQuarantinedFolder {
  std::string name;
  std::string path;
  const char* source;
  std::optional<std::string> guid;
  uint64_t sizeBytes = 0;
};
// {"name", "path", "source", "guid" (null when the name has none), "sizeBytes"}
Json to_json(const ShownQuarantinedFolder& folder);

// list_quarantined_folders, shown.
std::vector<ShownQuarantinedFolder> shown_quarantined_folders(const SharedState& state);

}  // namespace tw::app
