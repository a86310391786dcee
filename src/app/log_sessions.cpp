#include "app/log_sessions.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "app/file_bytes.hpp"
#include "app/shared_state.hpp"
#include "app/steam_detect.hpp"
#include "tw/core/utf8.hpp"
#include "tw/platform/dir_listing.hpp"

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

// A missing, unreadable or non-UTF-8 file, or a link, reads as empty text.
std::string text_or_empty(const fs::path& file) {
  if (!plain_file(file)) return {};
  auto bytes = read_file_bytes(file);
  if (!bytes || !core::is_valid_utf8(*bytes)) return {};
  return std::move(*bytes);
}

// How many bytes of the UTF-8 sequence that `lead` starts are still to come after `have`
// bytes; 0 when the sequence is complete or `lead` cannot start one (validation decides).
size_t missing_tail(unsigned char lead, size_t have) {
  const size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return len > have ? len - have : 0;
}

// The console log's text cut to what its summary needs: a suffix that starts at a line start
// and holds at least its last kConsoleTailLines lines, or "" when the file is missing,
// unreadable or not valid UTF-8 as a whole. Reads in blocks, so a console log of hundreds of
// megabytes costs its tail in memory, not its size.
std::string console_tail_text(const fs::path& file) {
  if (!plain_file(file)) return {};
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::string window;    // the kept suffix
  size_t checked = 0;    // window[0, checked) is valid UTF-8 and ends on a sequence boundary
  char block[64 * 1024];
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    window.append(block, static_cast<size_t>(in.gcount()));
    // Hold back a sequence cut by the block's end; it is checked with the next block.
    size_t cut = window.size();
    for (size_t back = 1; back <= 3 && back <= window.size() - checked; ++back) {
      const auto c = static_cast<unsigned char>(window[window.size() - back]);
      if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
      if (missing_tail(c, back) > 0) cut = window.size() - back;
      break;
    }
    if (!core::is_valid_utf8(std::string_view(window).substr(checked, cut - checked))) return {};
    checked = cut;
    // Drop what lies before the line after the (tail + 1)-th last line feed: with or without a
    // final line feed, the last lines all start after it. A line feed is never held back.
    size_t pos = checked, feeds = 0;
    while (pos > 0 && feeds <= core::kConsoleTailLines) {
      pos = window.rfind('\n', pos - 1);
      if (pos == std::string::npos) break;
      ++feeds;
    }
    if (feeds > core::kConsoleTailLines && pos != std::string::npos) {
      window.erase(0, pos + 1);
      checked -= pos + 1;
    }
  }
  if (in.bad()) return {};
  if (!core::is_valid_utf8(std::string_view(window).substr(checked))) return {};  // cut short at the end
  return window;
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
    if (addons.has_parent_path()) return addons.parent_path() / "logs";
  }
  if (const auto docs = game_documents_dir(*state.platform)) return *docs / "My Games" / "ArmaReforger" / "logs";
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
  const std::string crash = text_or_empty(session / "crash.log");
  const std::string error = text_or_empty(session / "error.log");
  const std::string console = console_tail_text(session / "console.log");
  return CrashSummary{std::string(dir_name), core::summarize_crash(crash, error, console)};
}

}  // namespace tw::app
