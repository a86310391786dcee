// SharedState: the one process-wide state handed to every command handler. It owns nothing
// global: the platform back end, the HTTP client, the configuration store, the Steam slot, the
// workshop build-id slot and size cache, the stores of the profiles, the launch journal and the
// kept server list, the first-run flag, the outbound endpoints and the event sink live here
// for the life of the process.
//
// Thread safety: every member is safe to use from any thread; the configuration and the Steam
// slot guard themselves with their own locks (never held together, never across I/O). Each
// file store is the one writer of its file and serialises its writers with its own lock; the
// journal's lock may be held while the profile store takes its own, never the other way round.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/config/config_store.hpp"
#include "app/servers/directory_pacer.hpp"
#include "app/config/endpoints.hpp"
#include "app/launch/launch_journal.hpp"
#include "app/profiles/profiles_store.hpp"
#include "app/servers/kept_server_list.hpp"
#include "app/http/http_client.hpp"
#include "app/json.hpp"
#include "app/steam/steam_info.hpp"
#include "app/library/verify_records.hpp"
#include "app/library/verify_registry.hpp"
#include "app/events.hpp"
#include "app/task_runner.hpp"
#include "tw/platform/platform.hpp"

namespace tw::app {

// The last Steam detection, behind its own lock.
class SteamSlot {
 public:
  std::optional<SteamInfo> get() const {
    std::lock_guard lock(mu_);
    return value_;
  }
  void set(std::optional<SteamInfo> value) {
    std::lock_guard lock(mu_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mu_;
  std::optional<SteamInfo> value_;
};

// The workshop site's build identifier and the state of finding it (see workshop_client.cpp):
// one discovery at a time, run without the lock held; callers that need an identifier meanwhile
// wait on `discovered` and take that discovery's outcome, and a failed one is answered from
// memory for `failure_memory`, so that a site that hangs costs one time-out, not one per caller.
struct WorkshopSlot {
  using Clock = std::chrono::steady_clock;
  std::mutex mutex;
  std::condition_variable discovered;
  std::optional<std::string> build_id;
  bool discovering = false;
  uint64_t discoveries = 0;                 // finished ones, so a waiter sees its one end
  std::optional<std::string> last_failure;  // the error of the last discovery, when it failed
  Clock::time_point failed_at{};
  std::chrono::milliseconds failure_memory{30'000};
  // Durations here are on a monotonic clock; tests may step this one.
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
};

// Download sizes the workshop gave during this run of the program, by asset id as asked for
// (an empty answer: the workshop has the asset without a size, or not at all), so that a
// server selected again costs no new look-up. Bounded: past kMaxEntries it starts afresh.
class WorkshopSizeCache {
 public:
  static constexpr size_t kMaxEntries = 8192;
  // Nothing when never answered; else the answer.
  std::optional<std::optional<uint64_t>> find(const std::string& id) const {
    std::lock_guard lock(mu_);
    const auto it = sizes_.find(id);
    if (it == sizes_.end()) return std::nullopt;
    return it->second;
  }
  void put(const std::string& id, std::optional<uint64_t> size) {
    std::lock_guard lock(mu_);
    if (sizes_.size() >= kMaxEntries) sizes_.clear();
    sizes_[id] = size;
  }

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::string, std::optional<uint64_t>> sizes_;
};

struct SharedState {
  SharedState(std::unique_ptr<platform::Platform> platform_, std::unique_ptr<HttpClient> http_, AppConfig config_,
              bool first_run_, Endpoints endpoints_, EventSink& events_, TaskRunner& tasks_)
      : platform(std::move(platform_)),
        http(std::move(http_)),
        config(*platform, std::move(config_)),
        profiles(*platform),
        journal(*platform),
        kept_servers(*platform),
        first_run(first_run_),
        endpoints(std::move(endpoints_)),
        events(events_),
        tasks(tasks_) {}

  std::unique_ptr<platform::Platform> platform;
  std::unique_ptr<HttpClient> http;
  // Every request to the server directory books its turn here, whichever command sends it.
  DirectoryPacer directory_pacer;
  ConfigStore config;
  ProfileStore profiles;
  LaunchJournalStore journal;
  KeptServerList kept_servers;
  SteamSlot steam;
  WorkshopSlot workshop;
  WorkshopSizeCache workshop_sizes;
  // Set while migrate_library copies; a second move is refused rather than interleaved.
  std::atomic<bool> library_move_running{false};
  // Held for a whole snapshot pass of the version cache: concurrent profile activations fill
  // the cache one after another, never the same snapshot together.
  std::mutex snapshot_mutex;
  // The verifications running now, so that one can be asked to stop.
  VerifyRegistry verifications;
  // The last verification of each mod, until its files change.
  VerifyRecords verify_records;
  // Held for each change of Steam's library shortcuts (a restart of Steam holds it throughout).
  std::mutex shortcuts_mutex;
  const bool first_run;
  const Endpoints endpoints;
  EventSink& events;
  TaskRunner& tasks;
};

}  // namespace tw::app
