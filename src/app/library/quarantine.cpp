#include "app/library/quarantine.hpp"

#include <algorithm>
#include <chrono>
#include <set>
#include <system_error>

#include "app/library/addon_tree.hpp"
#include "app/library/inventory.hpp"
#include "app/library/layout.hpp"
#include "app/shared_state.hpp"
#include "tw/core/addons.hpp"
#include "tw/core/utf8.hpp"
#include "tw/platform/dir_listing.hpp"

namespace tw::app {
namespace fs = std::filesystem;

namespace {

// Quarantines of one folder within one second before the counter gives up.
constexpr int kQuarantineTries = 1000;

// Renames `dir` to "<name>.corrupt-<unix seconds>" beside it, in place: nothing is copied or
// deleted, and the game fetches the addon again. The same folder can come back and be
// quarantined again within the second (the game fetched it anew): a counter then keeps the
// names apart, and an earlier quarantine is never replaced. Error: the system's text.
std::expected<fs::path, std::string> quarantine(const fs::path& dir) {
  std::string name = core::path_text(dir.filename());
  if (!core::is_valid_utf8(name)) name = "addon";
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  const std::string stem = name + std::string(layout::kQuarantineMark) + std::to_string(std::max<int64_t>(seconds, 0));
  std::error_code ec = std::make_error_code(std::errc::file_exists);  // every name taken
  for (int n = 0; n < kQuarantineTries; ++n) {
    const fs::path candidate = dir.parent_path() / core::path_from_utf8(n == 0 ? stem : stem + "-" + std::to_string(n));
    std::error_code probe;
    if (fs::exists(fs::symlink_status(candidate, probe))) continue;
    ec.clear();
    fs::rename(dir, candidate, ec);
    if (!ec) return candidate;
    // Taken between the look and the rename: try the next name.
    if (ec != std::errc::directory_not_empty && ec != std::errc::file_exists) break;
  }
  return std::unexpected(ec.message());
}

std::string place_name(const char* source) {
  return std::string_view(source) == kSourceLibrary ? "library" : "game folder";
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : ", ") + p;
  return out;
}

}  // namespace

std::expected<VerifyResult, std::string> repair_mod_copies(SharedState& state, const std::string& guid) {
  // Every copy the scan could show: quarantining only the library's would let the game
  // folder's copy show through, still corrupted.
  const auto copies = find_mod_copies(state, guid);
  if (copies.empty()) return std::unexpected("Mod " + guid + " not found — nothing to repair.");

  std::vector<std::string> moved, failed;
  std::vector<fs::path> targets;
  std::string first_error;
  for (const auto& copy : copies) {
    auto quarantined = quarantine(copy.dir);
    if (!quarantined) {
      failed.push_back(place_name(copy.source) + " (" + quarantined.error() + ")");
      if (first_error.empty()) first_error = quarantined.error();
    } else {
      moved.push_back(place_name(copy.source));
      targets.push_back(*quarantined);
    }
  }
  if (moved.empty()) return std::unexpected("Could not quarantine addon directory (" + first_error + ")");

  VerifyResult result;
  result.guid = guid;
  result.ok = failed.empty();
  if (!failed.empty()) {
    result.detail = "Quarantined " + std::to_string(moved.size()) + " of " + std::to_string(copies.size()) +
                    " copies: " + joined(moved) + "; could not quarantine: " + joined(failed) + ".";
  } else if (targets.size() == 1) {
    result.detail = "Quarantined to " + state.platform->display_path(targets.front()) +
                    " — the game will re-download this addon on next join.";
  } else {
    result.detail = "Quarantined " + std::to_string(moved.size()) + " copies: " + joined(moved) +
                    " — the game will re-download this addon on next join.";
  }
  return result;
}

std::vector<QuarantinedFolder> list_quarantined_folders(const SharedState& state) {
  std::vector<QuarantinedFolder> found;
  const std::pair<std::optional<fs::path>, const char*> roots[] = {{library_addons_dir(state), kSourceLibrary},
                                                                    {game_addons_dir(state), kSourceGame}};
  std::set<fs::path> seen;  // the library may be set to the game's own folder's parent
  for (const auto& [root, source] : roots) {
    if (!root) continue;
    const auto listed = platform::list_dir(*root, platform::FileSizes::not_needed);
    if (!listed) continue;
    for (const auto& entry : *listed) {
      // A quarantined folder is renamed, never made into a link: a link here is left alone.
      if (entry.kind != platform::EntryKind::directory) continue;
      const std::string name = core::path_text(entry.path.filename());
      const auto mark = name.find(layout::kQuarantineMark);
      if (!core::is_valid_utf8(name) || mark == std::string::npos) continue;
      if (!seen.insert(entry.path.lexically_normal()).second) continue;
      QuarantinedFolder q{entry.path, name, source, std::nullopt, addon_tree_size(entry.path)};
      if (const auto split = core::split_addon_dir_name(name.substr(0, mark))) q.guid = split->guid;
      found.push_back(std::move(q));
    }
  }
  return found;
}

std::expected<QuarantineRemoval, std::string> delete_quarantined_folders(const SharedState& state,
                                                                         const std::vector<std::string>& paths) {
  // Each path must be one the listing gives as it stands now: the page cannot name any other
  // folder for deletion, however the text was made.
  const auto listed = list_quarantined_folders(state);
  std::vector<const QuarantinedFolder*> chosen;
  for (const auto& wanted : paths) {
    const QuarantinedFolder* match = nullptr;
    for (const auto& q : listed) {
      if (state.platform->display_path(q.path) == wanted) match = &q;
    }
    if (match == nullptr) return std::unexpected("Not a quarantined folder: " + wanted);
    chosen.push_back(match);
  }
  QuarantineRemoval removal;
  for (const QuarantinedFolder* q : chosen) {
    if (auto removed = platform::remove_tree(q->path); !removed) {
      return std::unexpected("Could not delete " + state.platform->display_path(q->path) + " (" + removed.error() + ")");
    }
    removal.freedBytes += q->sizeBytes;
    ++removal.deleted;
  }
  return removal;
}

Json to_json(const QuarantineRemoval& removal) {
  Json j = Json::object();
  j["deleted"] = removal.deleted;
  j["freedBytes"] = removal.freedBytes;
  return j;
}

Json to_json(const ShownQuarantinedFolder& folder) {
  Json j = Json::object();
  j["name"] = folder.name;
  j["path"] = folder.path;
  j["source"] = folder.source;
  j["guid"] = folder.guid ? Json(*folder.guid) : Json(nullptr);
  j["sizeBytes"] = folder.sizeBytes;
  return j;
}

std::vector<ShownQuarantinedFolder> shown_quarantined_folders(const SharedState& state) {
  std::vector<ShownQuarantinedFolder> shown;
  for (auto& q : list_quarantined_folders(state)) {
    shown.push_back({std::move(q.name), state.platform->display_path(q.path), q.source, std::move(q.guid), q.sizeBytes});
  }
  return shown;
}

}  // namespace tw::app
