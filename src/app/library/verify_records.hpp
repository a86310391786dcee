// The last verification of each mod, kept so that every view (the Mods row, the Integrity card,
// the repair list, pre-flight) still knows about a failed check after the toast has gone, and
// after a restart. A record holds for the folder it was made on only while that folder's files
// are as they were: a fingerprint of its top-level entries (names, kinds, sizes, modification
// times), the files a verification reads, is taken with it and compared on every use. A record
// whose folder changed is no longer given out; the next check of the mod replaces it.
//
// Stored as "verify-records.json" in the configuration folder, replaced whole on each change.
//
// Thread safety: every member may be called from any thread; one lock guards the records and
// is not held across the fingerprinting of a folder.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/json.hpp"
#include "tw/platform/platform.hpp"

namespace tw::app {

struct VerifyRecord {
  std::string dirPath;  // the folder that was checked, as a UTF-8 path
  std::string at;       // when, RFC 3339 in UTC
  bool ok = false;
  uint64_t checkedFiles = 0;
  std::vector<std::string> badFiles;
  std::string fingerprint;  // of the folder's top-level entries at the time of the check
  bool operator==(const VerifyRecord&) const = default;
};

// {"at", "ok", "checkedFiles", "badFiles"}: what the page is given (no path, no fingerprint).
Json to_page_json(const VerifyRecord& record);

// A digest of `dir`'s top-level entries (name, kind, size, modification time), in name order;
// links are not followed. Empty when the folder cannot be listed.
std::string folder_fingerprint(const std::filesystem::path& dir);

inline constexpr char kVerifyRecordsFile[] = "verify-records.json";

class VerifyRecords {
 public:
  // Keeps `record` as the last verification of `guid` (upper case), replacing an older one, and
  // writes the file (a write failure is returned; the record is kept in memory all the same).
  std::expected<void, std::string> put(const platform::Platform& platform, const std::string& guid, VerifyRecord record);

  // The record of `guid` when it was made on `dir` and `dir`'s fingerprint still matches.
  std::optional<VerifyRecord> current(const platform::Platform& platform, const std::string& guid,
                                      const std::filesystem::path& dir) const;

 private:
  void load_once(const platform::Platform& platform) const;
  std::expected<void, std::string> write_locked(const platform::Platform& platform) const;

  mutable std::mutex mu_;
  mutable bool loaded_ = false;
  mutable std::map<std::string, VerifyRecord> records_;
};

}  // namespace tw::app
