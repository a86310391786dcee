// The kept server list: the last full directory load, kept in the launcher's cache folder
// ("servers.json", one copy, replaced whole through a synced sibling and a rename, so a crash
// leaves the old or the new list) for the Servers screen to show before the directory answers.
// A missing, unreadable or damaged file reads as none; the next save replaces it. Reading and
// checking a list of thousands of servers takes a tenth of a second, so the runtime starts one
// read as the process starts (`read_ahead`), and the page's first load takes that answer.
// `KeptServerList` is the one writer of the file.
//
// Thread safety: any member may run on any thread. Saves are serialised by the list's lock
// (two saves share one temporary file); loads may run beside them and see the old or the new
// file, never a half-written one.
#pragma once

#include <expected>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>

#include "app/json.hpp"
#include "tw/core/server_cache.hpp"

namespace tw::platform {
class Platform;
}

namespace tw::app {

class TaskRunner;

inline constexpr char kServerCacheFile[] = "servers.json";

// The file and the lock its writers share; the folder is asked of the platform at each use.
class KeptServerList {
 public:
  explicit KeptServerList(const platform::Platform& platform) : platform_(platform) {}
  KeptServerList(const KeptServerList&) = delete;
  KeptServerList& operator=(const KeptServerList&) = delete;

  // The kept list, or nothing when there is none or it cannot be read as a whole.
  std::optional<core::ServerCache> load() const;

  // Starts reading the kept list on a task, for the next `answer` to take.
  void read_ahead(TaskRunner& tasks);

  // The load command's answer, {savedAt, servers} or null: what was read ahead when nothing
  // was saved since, else the file read now.
  Json answer();

  // Replaces the kept list. Errors: "No cache folder on this system", "Cannot create the cache
  // folder (…)", "Could not write the server cache (…)", "Could not replace the server cache
  // (…)"; the previous file then stays and no temporary is left behind.
  std::expected<void, std::string> save(const core::ServerCache& cache);

 private:
  Json read_answer() const;

  const platform::Platform& platform_;
  std::mutex mu_;  // held across each replacement of the file, and each use of `ahead_`
  // The answer read ahead at start, until the first `answer` takes it or a save makes it stale.
  std::optional<std::future<Json>> ahead_;
};

}  // namespace tw::app
