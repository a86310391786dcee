// The pre-flight check: which of a server's mods are installed in the right version, which the
// game would have to download or update, and how many bytes that costs. Read-only: it compares
// the server's list with the local inventory and asks the workshop for download sizes.
//
// Thread safety: any thread, several calls at once. The size look-ups of one call run on up to
// kPreflightLookupLimit threads of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/library/inventory.hpp"
#include "app/json.hpp"
#include "tw/core/server_directory.hpp"

namespace tw::app {

struct SharedState;

// At most this many workshop look-ups of one check are outstanding at once.
inline constexpr size_t kPreflightLookupLimit = 8;
// At most this many mods of one check are looked up on the workshop; the rest keep an unknown
// size. A server may list thousands of ids that the workshop has never heard of.
inline constexpr size_t kPreflightLookupsPerCall = 48;

enum class PreflightStatus {
  Current,             // installed; the server names no version or exactly the installed one
  NeedsUpdate,         // installed in another version that is not cached
  CachedOtherVersion,  // installed in another version; the server's is among the cached ones
  Missing,             // not installed
  // installed in the version wanted, but the game flags it corrupted or its last verification
  // failed: the game cannot use it until it is repaired and fetched again
  FailedCheck,
};

// "current", "needsUpdate", "cachedOtherVersion", "missing", "failedCheck".
std::string_view status_name(PreflightStatus status);

struct PreflightItem {
  core::ServerMod mod;  // exactly as requested
  PreflightStatus status = PreflightStatus::Missing;
  std::optional<std::string> localVersion;
  std::optional<uint64_t> sizeBytes;  // only for Missing and NeedsUpdate, when the workshop gives one
};

struct PreflightReport {
  std::vector<PreflightItem> items;  // one per requested mod, in request order
  uint64_t okCount = 0;
  uint64_t downloadBytes = 0;  // sizes of the items the game must fetch, absent ones as 0
  std::optional<std::string> profileId;
  // A profile was named but no mod library is set: its launch cannot lay the profile out.
  bool libraryMissing = false;
};

// {"mod", "status", "localVersion", "sizeBytes"} and {"items", "okCount", "downloadBytes",
// "profileId", "libraryMissing"}, in that order; absent values are null.
Json to_json(const PreflightItem& item);
Json to_json(const PreflightReport& report);

// Statuses of `requested` against `inventory` (matched by upper-cased GUID; of two mods with
// the same GUID the later wins), no sizes, counts filled.
PreflightReport compare_with_inventory(std::span<const core::ServerMod> requested, std::span<const LocalMod> inventory,
                                       std::optional<std::string> profile_id);

// Whether a mod id has the game's form, 16 hexadecimal digits: only those are looked up, since
// anything else cannot be a workshop asset. Such an id is asked for as the server sent it.
bool is_workshop_guid(std::string_view mod_id);

// Download size of one mod by its workshop asset id; nothing when unknown.
using SizeLookup = std::function<std::optional<uint64_t>(const std::string& asset_id)>;

// Looks up the size of the items the game must fetch (Missing, NeedsUpdate, FailedCheck) whose
// id has the game's form, each distinct id once (duplicates share the answer) in the order of
// first appearance, at most `limit` at once, and recounts downloadBytes.
void fill_download_sizes(PreflightReport& report, const SizeLookup& lookup, size_t limit = kPreflightLookupLimit);

// The whole check: scan_inventory, compare, and sizes: those the workshop gave earlier in the
// session, else (when `ask_workshop`) from the workshop's asset pages, for at most
// kPreflightLookupsPerCall mods. A look-up that fails leaves the size null; once the site
// proves unreachable, the look-ups not yet started are not made. Never fails. Without
// `ask_workshop` the answer needs no network, so a caller can show it while it asks.
PreflightReport run_preflight(SharedState& state, std::span<const core::ServerMod> requested,
                              std::optional<std::string> profile_id, bool ask_workshop = true);

}  // namespace tw::app
