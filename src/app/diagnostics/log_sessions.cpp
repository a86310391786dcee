#include "app/diagnostics/log_sessions.hpp"

#include <algorithm>
#include <system_error>

#include "app/library/layout.hpp"
#include "app/shared_state.hpp"
#include "app/steam/steam_detect.hpp"
#include "tw/core/utf8.hpp"
#include "tw/platform/dir_listing.hpp"
#include "tw/platform/file_part.hpp"

namespace tw::app {
namespace fs = std::filesystem;

namespace {

Json opt(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

// Whether `path` is a regular file itself, not a link to one: the game writes plain files, and
// a link there could point anywhere on the player's disk.
bool plain_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

bool has_crash_log(const fs::path& session) {
  std::error_code ec;
  const fs::path crash = session / "crash.log";
  if (!plain_file(crash)) return false;
  const auto size = fs::file_size(crash, ec);
  return !ec && size > 0;
}

// Regular files directly inside: subfolders and links are not counted.
uint64_t direct_files_size(const fs::path& session) {
  uint64_t total = 0;
  const auto entries = platform::list_dir(session);
  if (!entries) return 0;
  for (const platform::DirEntry& entry : *entries) {
    if (entry.kind == platform::EntryKind::file) total += entry.size;
  }
  return total;
}

// Drops the bytes of a UTF-8 sequence that a bounded read cut at the end of `text`.
void drop_cut_sequence(std::string& text) {
  for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto c = static_cast<unsigned char>(text[text.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (len > back) text.resize(text.size() - back);
    return;
  }
}

// The first kLogReadBytes of the session's `name` as UTF-8 text; "" when it is missing,
// unreadable, a link or not valid UTF-8 as far as it was read.
std::string head_text(const fs::path& session, const char* name) {
  auto part = platform::read_file_part(session, name, kLogReadBytes, platform::FileEnd::head);
  if (!part) return {};
  if (part->cut()) drop_cut_sequence(part->bytes);
  if (!core::is_valid_utf8(part->bytes)) return {};
  return std::move(part->bytes);
}

// The console log's last kLogReadBytes, starting at a line start when the read was cut and a
// line feed is in it (a log of one endless line is kept as that line's end); "" as above.
std::string console_tail_text(const fs::path& session) {
  auto part = platform::read_file_part(session, "console.log", kLogReadBytes, platform::FileEnd::tail);
  if (!part) return {};
  std::string& text = part->bytes;
  if (part->cut()) {
    const size_t lf = text.find('\n');
    if (lf != std::string::npos) {
      text.erase(0, lf + 1);
    } else {
      size_t lead = 0;  // continuation bytes of a character the cut split
      while (lead < text.size() && lead < 3 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) ++lead;
      text.erase(0, lead);
    }
  }
  if (!core::is_valid_utf8(text)) return {};
  return std::move(text);
}

}  // namespace

Json to_json(const LogSession& s) {
  Json j = Json::object();
  j["dirName"] = s.dirName;
  j["startedAt"] = s.startedAt;
  j["hasCrash"] = s.hasCrash;
  j["sizeBytes"] = s.sizeBytes;
  return j;
}

Json to_json(const CrashSummary& s) {
  Json j = Json::object();
  j["dirName"] = s.dirName;
  j["crashLine"] = opt(s.fields.crashLine);
  j["errorLines"] = s.fields.errorLines;
  j["context"] = opt(s.fields.context);
  j["consoleTail"] = s.fields.consoleTail;
  return j;
}

std::optional<fs::path> game_logs_dir(const SharedState& state) {
  // Detection already resolved Documents for the addons folder (".../ArmaReforger/addons").
  if (const auto steam = state.steam.get(); steam && steam->defaultAddonsDir && !steam->defaultAddonsDir->empty()) {
    const fs::path addons = core::path_from_utf8(*steam->defaultAddonsDir);
    if (addons.has_parent_path()) return layout::game_logs_in(addons.parent_path());
  }
  if (const auto docs = game_documents_dir(*state.platform)) return layout::game_logs_in(layout::game_folder(*docs));
  return std::nullopt;
}

std::vector<LogSession> list_log_sessions(const fs::path& logs_dir) {
  std::vector<LogSession> sessions;
  const auto entries = platform::list_dir(logs_dir);
  if (!entries) return sessions;
  for (const platform::DirEntry& entry : *entries) {
    // A session folder that is a link (a junction too) is not one the game made; not followed.
    if (entry.kind != platform::EntryKind::directory) continue;
    std::string name = core::path_text(entry.path.filename());
    if (!core::is_valid_utf8(name)) continue;
    auto started = core::parse_log_session_name(name);
    if (!started) continue;
    sessions.push_back({std::move(name), std::move(*started), has_crash_log(entry.path),
                        direct_files_size(entry.path)});
  }
  // The name starts with the date, so descending byte order puts the newest first.
  std::sort(sessions.begin(), sessions.end(),
            [](const LogSession& a, const LogSession& b) { return a.dirName > b.dirName; });
  return sessions;
}

std::expected<std::vector<LogSession>, std::string> log_sessions(const SharedState& state) {
  const auto logs = game_logs_dir(state);
  if (!logs) return std::unexpected(std::string(kNoDocumentsMessage));
  return list_log_sessions(*logs);
}

std::expected<CrashSummary, std::string> crash_summary(const SharedState& state, std::string_view dir_name) {
  // The name comes from the page and is joined to a folder: it must name one entry inside it.
  if (!core::is_safe_log_session_name(dir_name)) return std::unexpected(std::string(kInvalidLogSessionMessage));
  const auto logs = game_logs_dir(state);
  if (!logs) return std::unexpected(std::string(kNoDocumentsMessage));
  const fs::path session = *logs / core::path_from_utf8(dir_name);
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(session, ec)) || state.platform->dir_link_target(session)) {
    return std::unexpected("Log session " + std::string(dir_name) + " not found.");
  }
  // Opened inside the session folder without following links: a name swapped for a link after
  // the check above is refused by the open itself.
  const std::string crash = head_text(session, "crash.log");
  const std::string error = head_text(session, "error.log");
  const std::string console = console_tail_text(session);
  return CrashSummary{std::string(dir_name), core::summarize_crash(crash, error, console)};
}

}  // namespace tw::app
