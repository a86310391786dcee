// SharedState: the one process-wide state handed to every command handler. It owns nothing
// global: the platform back end, the HTTP client, the configuration store, the Steam slot, the
// workshop build-id slot, the first-run flag, the outbound endpoints and the event sink live here
// for the life of the process.
//
// Thread safety: every member is safe to use from any thread; the configuration and the Steam
// slot guard themselves with their own locks (never held together, never across I/O).
#pragma once

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/config_store.hpp"
#include "app/directory_pacer.hpp"
#include "app/endpoints.hpp"
#include "app/http_client.hpp"
#include "app/json.hpp"
#include "app/steam_info.hpp"
#include "app/verify_registry.hpp"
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

// The workshop site's build identifier. Its lock may be held across a request (one discovery
// at a time), so callers lock `mutex` themselves.
struct WorkshopSlot {
  std::mutex mutex;
  std::optional<std::string> build_id;
};

struct SharedState {
  SharedState(std::unique_ptr<platform::Platform> platform_, std::unique_ptr<HttpClient> http_, AppConfig config_,
              bool first_run_, Endpoints endpoints_, EventSink& events_, TaskRunner& tasks_)
      : platform(std::move(platform_)),
        http(std::move(http_)),
        config(*platform, std::move(config_)),
        first_run(first_run_),
        endpoints(std::move(endpoints_)),
        events(events_),
        tasks(tasks_) {}

  std::unique_ptr<platform::Platform> platform;
  std::unique_ptr<HttpClient> http;
  // Every request to the server directory books its turn here, whichever command sends it.
  DirectoryPacer directory_pacer;
  ConfigStore config;
  SteamSlot steam;
  WorkshopSlot workshop;
  // Set while migrate_library copies; a second move is refused rather than interleaved.
  std::atomic<bool> library_move_running{false};
  // Held for a whole snapshot pass of the version cache: concurrent profile activations fill
  // the cache one after another, never the same snapshot together.
  std::mutex snapshot_mutex;
  // Held across each read-change-write of the launch journal (a launch, a revert, its undo).
  std::mutex journal_mutex;
  // The verifications running now, so that one can be asked to stop.
  VerifyRegistry verifications;
  // Held while the kept server list is replaced (two saves share one temporary file), and
  // for each use of the list read ahead at start.
  std::mutex server_cache_mutex;
  // The kept list's answer read ahead at start, until the first load takes it or a save makes
  // it stale (see commands/server_cache_cmd.hpp).
  std::optional<std::future<Json>> server_cache_ahead;
  // Held for each read-change-write of the profile file, so that a change made by a task
  // (applying a share code) and one made on the main thread do not undo each other.
  mutable std::mutex profiles_mutex;
  const bool first_run;
  const Endpoints endpoints;
  EventSink& events;
  TaskRunner& tasks;
};

}  // namespace tw::app
