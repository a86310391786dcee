#include "app/launch/launch_journal.hpp"

#include <cstdio>
#include <map>

#include "app/launch/launch_args.hpp"
#include "app/library/addon_tree.hpp"
#include "app/io/file_bytes.hpp"
#include "app/library/layout.hpp"
#include "app/diagnostics/log_sessions.hpp"
#include "app/library/path_safety.hpp"
#include "app/profiles/profiles_store.hpp"
#include "app/io/rename_into_place.hpp"
#include "app/shared_state.hpp"
#include "tw/core/addons.hpp"
#include "tw/core/utf8.hpp"

namespace tw::app {
namespace {

namespace fs = std::filesystem;

constexpr char kFileName[] = "launch-journal.json";

std::string local_stamp(const platform::Platform::LocalTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return buf;
}

Json change_json(const core::ModChange& c) {
  Json j = Json::object();
  j["guid"] = c.guid;
  j["name"] = c.name;
  j["kind"] = c.kind == core::ModChange::Kind::Added     ? "added"
              : c.kind == core::ModChange::Kind::Removed ? "removed"
                                                         : "changed";
  j["from"] = c.kind == core::ModChange::Kind::Added ? Json(nullptr) : Json(c.from);
  j["to"] = c.kind == core::ModChange::Kind::Removed ? Json(nullptr) : Json(c.to);
  j["line"] = core::change_line(c);
  return j;
}

}  // namespace

std::optional<fs::path> LaunchJournalStore::path() const {
  auto dir = platform_.config_dir();
  if (!dir) return std::nullopt;
  return *dir / kFileName;
}

std::expected<core::LaunchJournal, std::string> LaunchJournalStore::load() const {
  const auto file = path();
  if (!file) return core::LaunchJournal{};
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(*file, ec))) return core::LaunchJournal{};
  const auto text = read_file_bytes(*file);
  if (!text) return std::unexpected("Cannot read the launch journal (" + text.error() + ")");
  auto journal = core::parse_launch_journal(*text);
  if (!journal) return std::unexpected("Cannot read the launch journal (" + journal.error() + ")");
  return journal;
}

std::expected<LaunchJournalStore::Edit, std::string> LaunchJournalStore::edit() {
  std::unique_lock lock(mu_);
  auto journal = load();
  if (!journal) return std::unexpected(journal.error());
  return Edit(*this, std::move(lock), std::move(*journal));
}

std::expected<void, std::string> LaunchJournalStore::Edit::write() { return store_->write_locked(journal_); }

std::expected<void, std::string> LaunchJournalStore::write_locked(const core::LaunchJournal& journal) const {
  const auto file = path();
  if (!file) return std::unexpected("No config directory available on this system.");
  std::error_code ec;
  fs::create_directories(file->parent_path(), ec);
  if (ec) return std::unexpected("Cannot write the launch journal (" + ec.message() + ")");
  const fs::path tmp = file->string() + ".tmp";
  // Names read from disk (a cache folder, say) may not be UTF-8: they are written with U+FFFD
  // rather than failing the launch's record.
  const std::string text = core::to_json(journal).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  // A failed write leaves the old journal and no temporary behind.
  if (auto replaced = replace_file(platform_, tmp, *file, text); !replaced) {
    return std::unexpected("Cannot write the launch journal (" + replaced.error().cause + ")");
  }
  return {};
}

std::vector<core::JournalMod> linked_mods(const SharedState& state, std::string_view profile_id) {
  const auto library = layout::library_root(state.config.snapshot());
  if (!library || !is_safe_path_component(profile_id)) return {};
  const auto profile = find_profile(state.profiles.load(), profile_id);
  if (!profile) return {};
  const fs::path cache = layout::version_cache_dir(*library).lexically_normal();

  // Upper-case GUID -> version, from what each link in the profile folder leads to.
  std::map<std::string, std::string> linked;
  std::error_code ec;
  fs::directory_iterator it(layout::profile_addons_dir(*library, profile_id), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const auto target = state.platform->dir_link_target(it->path());
    if (!target) continue;
    const fs::path t = target->lexically_normal();
    if (t.parent_path().parent_path() == cache) {
      linked[core::ascii_upper(core::path_text(t.parent_path().filename()))] = core::path_text(t.filename());
    } else if (auto addon = core::read_addon(t, &addon_tree_size)) {
      linked[addon->guid] = addon->version;
    }
  }
  std::vector<core::JournalMod> out;
  for (const auto& mod : profile->mods) {
    const auto found = linked.find(core::ascii_upper(mod.guid));
    if (found != linked.end()) out.push_back({found->first, mod.name, found->second});
  }
  return out;
}

std::expected<void, std::string> record_launch(SharedState& state, const LaunchRequest& request,
                                               std::chrono::system_clock::time_point when) {
  core::JournalEntry entry;
  entry.at = format_rfc3339_utc(std::chrono::floor<std::chrono::seconds>(when));
  entry.localAt = local_stamp(state.platform->local_time(when));
  if (request.profileId && !request.profileId->empty()) {
    entry.profileId = request.profileId;
    entry.mods = linked_mods(state, *request.profileId);
  }
  if (request.connect && !request.connect->empty()) entry.connect = request.connect;

  auto edit = state.journal.edit();
  if (!edit) return std::unexpected(edit.error());
  core::append_launch(edit->journal(), std::move(entry));
  return edit->write();
}

std::vector<core::OutcomeMatch> launch_outcomes(const SharedState& state, const core::LaunchJournal& journal) {
  std::vector<core::SessionStart> starts;
  if (auto sessions = log_sessions(state)) {
    for (const auto& s : *sessions) starts.push_back({s.dirName, s.startedAt, s.hasCrash});
  }
  return core::match_outcomes(journal.entries, starts);
}

std::optional<LastGood> find_last_good(const core::LaunchJournal& journal,
                                       const std::vector<core::OutcomeMatch>& outcomes, std::string_view dir_name) {
  for (size_t i = 0; i < outcomes.size(); ++i) {
    if (outcomes[i].dirName != dir_name) continue;
    if (!journal.entries[i].profileId) return std::nullopt;
    const auto good = core::last_good_before(journal.entries, outcomes, i);
    if (!good) return std::nullopt;
    auto changes = core::diff_mods(journal.entries[*good].mods, journal.entries[i].mods);
    if (changes.empty()) return std::nullopt;
    return LastGood{i, *good, std::move(changes)};
  }
  return std::nullopt;
}

std::expected<Json, std::string> last_good_report(const SharedState& state, std::string_view dir_name) {
  auto journal = state.journal.load();
  if (!journal) return std::unexpected(journal.error());
  Json undo = nullptr;
  if (journal->undo) undo = Json{{"profileId", journal->undo->profileId}, {"goodAt", journal->undo->goodAt}};

  const auto found = find_last_good(*journal, launch_outcomes(state, *journal), dir_name);
  if (!found) return Json(nullptr);
  const auto& crashed = journal->entries[found->crashed];
  const auto profile = find_profile(state.profiles.load(), *crashed.profileId);
  Json out = Json::object();
  out["dirName"] = dir_name;
  out["profileId"] = *crashed.profileId;
  out["profileName"] = profile ? Json(profile->name) : Json(nullptr);
  out["crashedAt"] = crashed.at;
  out["goodAt"] = journal->entries[found->good].at;
  Json changes = Json::array();
  for (const auto& c : found->changes) changes.push_back(change_json(c));
  out["changes"] = std::move(changes);
  out["undo"] = std::move(undo);
  return out;
}

Json latest_launch_report(const SharedState& state) {
  auto journal = state.journal.load();
  if (!journal || journal->entries.empty()) return nullptr;
  const auto outcomes = launch_outcomes(state, *journal);
  const auto& e = journal->entries.back();
  Json out = Json::object();
  out["at"] = e.at;
  out["connect"] = e.connect ? Json(*e.connect) : Json(nullptr);
  out["profileId"] = e.profileId ? Json(*e.profileId) : Json(nullptr);
  out["outcome"] = core::outcome_name(outcomes.back().outcome);
  out["dirName"] = outcomes.back().dirName ? Json(*outcomes.back().dirName) : Json(nullptr);
  return out;
}

}  // namespace tw::app
