#include "app/log_sessions.hpp"

#include <algorithm>
#include <system_error>

#include "app/file_bytes.hpp"
#include "app/shared_state.hpp"
#include "app/steam_detect.hpp"
#include "tw/core/utf8.hpp"

namespace tw::app {
namespace fs = std::filesystem;

namespace {

Json opt(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

// Follows a link, as the file's metadata would: a link to a non-empty crash log counts.
bool has_crash_log(const fs::path& session) {
  std::error_code ec;
  const fs::path crash = session / "crash.log";
  if (!fs::is_regular_file(fs::status(crash, ec))) return false;
  const auto size = fs::file_size(crash, ec);
  return !ec && size > 0;
}

// Regular files directly inside: subfolders and links are not counted.
uint64_t direct_files_size(const fs::path& session) {
  uint64_t total = 0;
  std::error_code ec;
  fs::directory_iterator it(session, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    if (!fs::is_regular_file(it->symlink_status(entry_ec))) continue;
    const auto size = it->file_size(entry_ec);
    if (!entry_ec) total += size;
  }
  return total;
}

// A missing, unreadable or non-UTF-8 file reads as empty text.
std::string text_or_empty(const fs::path& file) {
  auto bytes = read_file_bytes(file);
  if (!bytes || !core::is_valid_utf8(*bytes)) return {};
  return std::move(*bytes);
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
    const fs::path addons(*steam->defaultAddonsDir);
    if (addons.has_parent_path()) return addons.parent_path() / "logs";
  }
  if (const auto docs = game_documents_dir(*state.platform)) return *docs / "My Games" / "ArmaReforger" / "logs";
  return std::nullopt;
}

std::vector<LogSession> list_log_sessions(const fs::path& logs_dir) {
  std::vector<LogSession> sessions;
  std::error_code ec;
  fs::directory_iterator it(logs_dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    if (!it->is_directory(entry_ec)) continue;
    std::string name = it->path().filename().string();
    if (!core::is_valid_utf8(name)) continue;
    auto started = core::parse_log_session_name(name);
    if (!started) continue;
    sessions.push_back({std::move(name), std::move(*started), has_crash_log(it->path()),
                        direct_files_size(it->path())});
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
  const fs::path session = *logs / fs::path(std::string(dir_name));
  std::error_code ec;
  if (!fs::is_directory(session, ec)) {
    return std::unexpected("Log session " + std::string(dir_name) + " not found.");
  }
  const std::string crash = text_or_empty(session / "crash.log");
  const std::string error = text_or_empty(session / "error.log");
  const std::string console = text_or_empty(session / "console.log");
  return CrashSummary{std::string(dir_name), core::summarize_crash(crash, error, console)};
}

}  // namespace tw::app
