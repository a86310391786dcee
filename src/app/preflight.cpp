#include "app/preflight.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "app/workshop_assets.hpp"
#include "app/workshop_client.hpp"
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

bool failed_check(const LocalMod& mod) { return mod.corrupted || (mod.lastCheck && !mod.lastCheck->ok); }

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

std::string workshop_asset_id(std::string_view mod_id) {
  std::string id;
  for (char c : mod_id) {
    const bool keep = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (keep) id.push_back(c);
  }
  return id;
}

void fill_download_sizes(PreflightReport& report, const SizeLookup& lookup, size_t limit) {
  std::vector<size_t> wanted;
  for (size_t i = 0; i < report.items.size(); ++i) {
    if (needs_download(report.items[i].status)) wanted.push_back(i);
  }
  // Each result carries its item's index, so completion order does not matter.
  app::for_each_bounded(
      wanted, limit,
      [&](size_t index) { return std::pair{index, lookup(workshop_asset_id(report.items[index].mod.modId))}; },
      [&](std::pair<size_t, std::optional<uint64_t>>&& done) { report.items[done.first].sizeBytes = done.second; });
  recount(report);
}

PreflightReport run_preflight(SharedState& state, std::span<const core::ServerMod> requested,
                              std::optional<std::string> profile_id) {
  const std::vector<LocalMod> inventory = scan_inventory(state);
  const bool profile_named = profile_id && !profile_id->empty();
  PreflightReport report = compare_with_inventory(requested, inventory, std::move(profile_id));
  // Activation refuses a profile without a library: say so before Play, not at it.
  const auto library = state.config.snapshot().libraryDir;
  report.libraryMissing = profile_named && (!library || library->empty());
  fill_download_sizes(report, [&](const std::string& asset_id) -> std::optional<uint64_t> {
    // A failed look-up (site down, layout changed, no such asset) only costs the size.
    const auto data = fetch_workshop_data(state, "workshop/" + asset_id + ".json");
    if (!data) return std::nullopt;
    return asset_size_bytes(*data);
  });
  return report;
}

}  // namespace tw::app
