/*
 * Remembers the last check of each mod in a map that mirrors one JSON file. Both put and current
 * take the lock and call load_once, which fills the map from disk on first use. From there put
 * stores its record and rewrites the whole file, while current hands a record out only if its
 * folder path and a freshly taken fingerprint both match.
 */
#include "app/library/verify_records.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/io/file_bytes.hpp"
#include "app/io/rename_into_place.hpp"
#include "tw/core/utf8.hpp"
#include "tw/platform/dir_listing.hpp"

namespace tw::app {
namespace fs = std::filesystem;

namespace {

// FNV-1a: the fingerprint only has to tell "changed" from "as it was", not resist an attacker
// (who could as well edit the records file).
void mix(uint64_t& h, std::string_view bytes) {
  for (const unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  h ^= 0xff;  // a separator, so that "ab"+"c" differs from "a"+"bc"
  h *= 1099511628211ull;
}

std::optional<fs::path> records_path(const platform::Platform& platform) {
  auto dir = platform.config_dir();
  if (!dir) return std::nullopt;
  return *dir / kVerifyRecordsFile;
}

// The keys here must stay those that record_from requires: a record lacking one of them is dropped
// at the next load.
Json record_json(const VerifyRecord& r) {
  Json j = Json::object();
  j["dirPath"] = r.dirPath;
  j["at"] = r.at;
  j["ok"] = r.ok;
  j["checkedFiles"] = r.checkedFiles;
  j["badFiles"] = r.badFiles;
  j["fingerprint"] = r.fingerprint;
  return j;
}

// One missing or mistyped field rejects the whole record, so a checkedFiles of -1 gives nullopt;
// inside badFiles, entries that are not strings are merely skipped.
std::optional<VerifyRecord> record_from(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  const auto str = [&](const char* key) -> const nlohmann::json* {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? &*it : nullptr;
  };
  const auto dir = str("dirPath"), at = str("at"), print = str("fingerprint");
  const auto ok = j.find("ok"), checked = j.find("checkedFiles"), bad = j.find("badFiles");
  // Each end() test must come before the dereference of the same iterator.
  if (!dir || !at || !print || ok == j.end() || !ok->is_boolean() || checked == j.end() ||
      !checked->is_number_unsigned() || bad == j.end() || !bad->is_array()) {
    return std::nullopt;
  }
  VerifyRecord r{.dirPath = dir->get<std::string>(), .at = at->get<std::string>(), .ok = ok->get<bool>(),
                 .checkedFiles = checked->get<uint64_t>(), .fingerprint = print->get<std::string>()};
  for (const auto& line : *bad) {
    if (line.is_string()) r.badFiles.push_back(line.get<std::string>());
  }
  return r;
}

}  // namespace

Json to_page_json(const VerifyRecord& r) {
  Json j = Json::object();
  j["at"] = r.at;
  j["ok"] = r.ok;
  j["checkedFiles"] = r.checkedFiles;
  j["badFiles"] = r.badFiles;
  return j;
}

std::string folder_fingerprint(const fs::path& dir) {
  auto listed = platform::list_dir(dir);
  if (!listed) return {};
  // The hash depends on the order of mixing, so sorting gives an unchanged folder the same digest
  // however the listing was ordered.
  std::sort(listed->begin(), listed->end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  uint64_t h = 1469598103934665603ull;
  for (const auto& entry : *listed) {
    mix(h, core::path_text(entry.path.filename()));
    mix(h, std::to_string(static_cast<int>(entry.kind)));
    mix(h, std::to_string(entry.size));
    // last_write_time follows links, so a link's time would be that of its target; links add only
    // name, kind and size.
    if (entry.kind == platform::EntryKind::file || entry.kind == platform::EntryKind::directory) {
      std::error_code ec;
      const auto when = fs::last_write_time(entry.path, ec);
      mix(h, ec ? std::string("?") : std::to_string(when.time_since_epoch().count()));
    }
  }
  // Sixteen hex digits and the terminator; zero padding keeps the length fixed, so 255 becomes
  // 00000000000000ff.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

void VerifyRecords::load_once(const platform::Platform& platform) const {
  if (loaded_) return;
  // Set before reading, so a missing or malformed file is not tried again; the caller must hold
  // mu_.
  loaded_ = true;
  const auto path = records_path(platform);
  if (!path) return;
  const auto bytes = read_file_bytes(*path);
  if (!bytes) return;  // none yet, or unreadable: the checks are simply not remembered
  const auto doc = nlohmann::json::parse(*bytes, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return;
  for (const auto& [guid, value] : doc.items()) {
    if (auto r = record_from(value)) records_[guid] = std::move(*r);
  }
}

// The caller must hold mu_ and have called load_once, since the file is rebuilt from records_
// alone.
std::expected<void, std::string> VerifyRecords::write_locked(const platform::Platform& platform) const {
  const auto path = records_path(platform);
  if (!path) return std::unexpected("No config directory available on this system.");
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  if (ec) return std::unexpected("Cannot keep the verification (" + ec.message() + ")");
  Json doc = Json::object();
  for (const auto& [guid, r] : records_) doc[guid] = record_json(r);
  // With the replace handler, invalid UTF-8 in a path or problem line becomes U+FFFD; the default
  // handler would throw.
  const std::string text = doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  if (auto replaced = replace_file(platform, path->string() + ".tmp", *path, text); !replaced) {
    return std::unexpected("Cannot keep the verification (" + replaced.error().cause + ")");
  }
  return {};
}

std::expected<void, std::string> VerifyRecords::put(const platform::Platform& platform, const std::string& guid,
                                                    VerifyRecord record) {
  // Held through the write, so that concurrent puts cannot write the file out of order.
  std::lock_guard lock(mu_);
  load_once(platform);
  records_[guid] = std::move(record);
  return write_locked(platform);
}

// An empty fingerprint never matches; otherwise a folder that could not be listed at either time
// would compare equal.
std::optional<VerifyRecord> VerifyRecords::current(const platform::Platform& platform, const std::string& guid,
                                                   const fs::path& dir) const {
  std::optional<VerifyRecord> found;
  {
    std::lock_guard lock(mu_);
    load_once(platform);
    const auto it = records_.find(guid);
    if (it == records_.end() || it->second.dirPath != core::path_display_text(dir)) return std::nullopt;
    // A copy, because another thread's put may overwrite the map entry once the lock is released.
    found = it->second;
  }
  // Outside the lock: a listing of a large folder must not hold up other scans.
  if (found->fingerprint.empty() || folder_fingerprint(dir) != found->fingerprint) return std::nullopt;
  return found;
}

}  // namespace tw::app
