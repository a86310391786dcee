/*
 * Compares the mods a server asks for with those installed and adds up what is left to download.
 * run_preflight scans the inventory, has compare_with_inventory give each request a status, then
 * has fill_download_sizes obtain sizes through a callback that tries the session's known sizes
 * before the workshop. The totals are derived from the items by recount, so a change to a status
 * or size must be followed by it. The callback runs on several threads at once, hence the atomics
 * it shares.
 */
#include "app/launch/preflight.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <utility>

#include "app/shared_state.hpp"
#include "app/workshop/workshop_assets.hpp"
#include "app/workshop/workshop_client.hpp"
#include "app/bounded.hpp"
#include "app/shared_state.hpp"
#include "tw/core/unicode_upper.hpp"

namespace tw::app {

std::string_view status_name(PreflightStatus status) {
  switch (status) {
    case PreflightStatus::Current: return "current";
    case PreflightStatus::NeedsUpdate: return "needsUpdate";
    case PreflightStatus::CachedOtherVersion: return "cachedOtherVersion";
    case PreflightStatus::Missing: return "missing";
    case PreflightStatus::FailedCheck: return "failedCheck";
  }
  return "missing";
}

Json to_json(const PreflightItem& item) {
  Json j = Json::object();
  j["mod"] = core::to_json(item.mod);
  j["status"] = std::string(status_name(item.status));
  j["localVersion"] = item.localVersion ? Json(*item.localVersion) : Json(nullptr);
  j["sizeBytes"] = item.sizeBytes ? Json(*item.sizeBytes) : Json(nullptr);
  return j;
}

Json to_json(const PreflightReport& report) {
  Json items = Json::array();
  for (const auto& item : report.items) items.push_back(to_json(item));
  Json j = Json::object();
  j["items"] = std::move(items);
  j["okCount"] = report.okCount;
  j["downloadBytes"] = report.downloadBytes;
  j["profileId"] = report.profileId ? Json(*report.profileId) : Json(nullptr);
  j["libraryMissing"] = report.libraryMissing;
  return j;
}

namespace {

// A mod that failed its check is fetched again once repaired: its size is part of the cost.
bool needs_download(PreflightStatus status) {
  return status == PreflightStatus::Missing || status == PreflightStatus::NeedsUpdate ||
         status == PreflightStatus::FailedCheck;
}

// A mod that was never checked passes: only the corrupted flag or a recorded check that did not
// succeed counts against it.
bool failed_check(const LocalMod& mod) { return mod.corrupted || (mod.lastCheck && !mod.lastCheck->ok); }

// Starts from zero, so it can run again once sizes arrive. Missing items of 100 bytes, unknown
// size and 50 bytes add up to 150; a CachedOtherVersion item counts in neither total.
void recount(PreflightReport& report) {
  report.okCount = 0;
  report.downloadBytes = 0;
  for (const auto& item : report.items) {
    if (item.status == PreflightStatus::Current) ++report.okCount;
    if (needs_download(item.status)) report.downloadBytes += item.sizeBytes.value_or(0);
  }
}

}  // namespace

PreflightReport compare_with_inventory(std::span<const core::ServerMod> requested, std::span<const LocalMod> inventory,
                                       std::optional<std::string> profile_id) {
  std::map<std::string, const LocalMod*> by_guid;
  for (const auto& mod : inventory) by_guid[core::unicode_upper(mod.guid)] = &mod;  // the later one wins

  PreflightReport report;
  report.profileId = std::move(profile_id);
  report.items.reserve(requested.size());
  for (const auto& wanted : requested) {
    PreflightItem item;
    item.mod = wanted;
    const auto found = by_guid.find(core::unicode_upper(wanted.modId));
    if (found == by_guid.end()) {
      item.status = PreflightStatus::Missing;
    } else {
      const LocalMod& local = *found->second;
      item.localVersion = local.version;
      // The check result matters only when the version fits. With 1.1.0 installed and 1.2.0
      // wanted, the status is CachedOtherVersion if 1.2.0 is cached and NeedsUpdate otherwise,
      // even for a corrupted mod.
      if (wanted.version.empty() || wanted.version == local.version) {
        item.status = failed_check(local) ? PreflightStatus::FailedCheck : PreflightStatus::Current;
      } else if (std::find(local.versionsCached.begin(), local.versionsCached.end(), wanted.version) !=
                 local.versionsCached.end()) {
        item.status = PreflightStatus::CachedOtherVersion;
      } else {
        item.status = PreflightStatus::NeedsUpdate;
      }
    }
    report.items.push_back(std::move(item));
  }
  recount(report);
  return report;
}

bool is_workshop_guid(std::string_view mod_id) {
  if (mod_id.size() != 16) return false;
  return std::all_of(mod_id.begin(), mod_id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

void fill_download_sizes(PreflightReport& report, const SizeLookup& lookup, size_t limit) {
  std::vector<std::string> ids;                        // distinct, in order of first appearance
  std::map<std::string, std::vector<size_t>> items_of;  // id -> the items that share its answer
  for (size_t i = 0; i < report.items.size(); ++i) {
    const auto& item = report.items[i];
    if (!needs_download(item.status) || !is_workshop_guid(item.mod.modId)) continue;
    auto& items = items_of[item.mod.modId];
    // An empty list marks the first appearance. For ids A, B, A at positions 0, 1, 2 this gives
    // ids {A, B} and the positions {0, 2} for A. Ids are compared as sent, so two spellings that
    // differ in letter case are asked for separately.
    if (items.empty()) ids.push_back(item.mod.modId);
    items.push_back(i);
  }
  // Each result carries its id, so completion order does not matter.
  app::for_each_bounded(
      ids, limit, [&](const std::string& id) { return std::pair{id, lookup(id)}; },
      [&](std::pair<std::string, std::optional<uint64_t>>&& done) {
        for (const size_t i : items_of[done.first]) report.items[i].sizeBytes = done.second;
      });
  recount(report);
}

PreflightReport run_preflight(SharedState& state, std::span<const core::ServerMod> requested,
                              std::optional<std::string> profile_id, bool ask_workshop) {
  const std::vector<LocalMod> inventory = scan_inventory(state);
  // Read before profile_id is moved from on the next line; an empty name counts as none.
  const bool profile_named = profile_id && !profile_id->empty();
  PreflightReport report = compare_with_inventory(requested, inventory, std::move(profile_id));
  // Activation refuses a profile without a library: say so before Play, not at it.
  const auto library = state.config.snapshot().libraryDir;
  report.libraryMissing = profile_named && (!library || library->empty());
  WorkshopCall call;
  // fetch_add returns the count before adding, so values 0 to 47 pass and the 49th request is
  // turned away. It is tested last, so known sizes and skipped look-ups do not use up the
  // allowance.
  std::atomic<size_t> asked{0};
  // Set by a look-up that finds the site unreachable and read by the others; those already past
  // the test still finish.
  std::atomic<bool> unreachable{false};
  fill_download_sizes(report, [&](const std::string& asset_id) -> std::optional<uint64_t> {
    // A kept "no such page" is a known answer without a size, so it returns nothing without asking
    // again.
    if (auto known = state.workshop_sizes.find(asset_id)) return *known;
    // A site that cannot be reached answers no one better: the rest stay unknown at once.
    if (!ask_workshop || unreachable.load() || asked.fetch_add(1) >= kPreflightLookupsPerCall) return std::nullopt;
    const auto data = fetch_workshop_page(state, "workshop/" + asset_id + ".json", call);
    if (!data) {
      // A failed look-up (site down, layout changed, no such asset) only costs the size; only
      // the workshop's own "no such page" is an answer worth keeping.
      if (data.error().kind == WorkshopFailure::Kind::NotFound) state.workshop_sizes.put(asset_id, std::nullopt);
      if (data.error().kind == WorkshopFailure::Kind::Unreachable) unreachable.store(true);
      return std::nullopt;
    }
    const auto size = asset_size_bytes(*data);
    state.workshop_sizes.put(asset_id, size);
    return size;
  });
  return report;
}

}  // namespace tw::app
