// Runtime: the launcher's native side, assembled in one place for all three programs (the
// window, the Windows browser window and the devhost): platform, configuration, HTTP client,
// shared state, one Steam detection, the command table, the dispatcher and the self-updater.
// Each program adds only its transport (the page channel, the loopback server) and its window.
//
// Assembly is two steps so that the slow reads can overlap the making of a window: `prepare`
// needs neither display nor transport and may run on any thread; the Runtime then needs the
// transport's event sink and the executor of main-thread commands.
//
// Thread safety: `prepare` may run on any thread. A Runtime is made and destroyed on one thread;
// its parts are as safe to share as their own headers say. Destroying it waits for every task
// still running, so that none outlives the state it uses.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/config/config_store.hpp"
#include "app/config/endpoints.hpp"
#include "app/events.hpp"
#include "app/http/http_client.hpp"
#include "app/shared_state.hpp"
#include "app/steam/steam_info.hpp"
#include "app/update/update_service.hpp"
#include "bridge/command_table.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/executor.hpp"
#include "bridge/thread_task_runner.hpp"
#include "tw/platform/platform.hpp"

namespace tw::runtime {

// What the runtime is made of that is read from outside: the back end, the configuration, the
// shared HTTP client and the Steam installation.
struct Prepared {
  std::unique_ptr<platform::Platform> platform;
  app::ConfigStore::Loaded loaded;
  std::unique_ptr<app::HttpClient> http;
  std::optional<app::SteamInfo> steam;
};

// Loads the configuration through `platform`, makes the HTTP client and detects Steam once.
// Never fails: what cannot be read gives the defaults, as the parts themselves say.
Prepared prepare(std::unique_ptr<platform::Platform> platform);

struct UpdateOptions {
  // Empty endpoint or key: the updater answers "no update" without asking the network.
  std::string endpoint;
  std::string public_key;
  // The file an update replaces; unset: this program's own file, named at assembly (after an
  // update the running process's own path may name the old, replaced file).
  std::optional<std::filesystem::path> executable;
  // Only for tests against a loopback release server.
  bool allow_loopback_http = false;
};

struct Options {
  app::Endpoints endpoints;
  // Unset: no updater at all (the devhost without a file of the test's own to replace).
  std::optional<UpdateOptions> updates;
};

class Runtime {
 public:
  Runtime(Prepared prepared, Options options, app::EventSink& events, bridge::MainThreadExecutor& main_thread);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  app::SharedState& state() { return state_; }
  bridge::Dispatcher& dispatcher() { return dispatcher_; }
  // The updater behind the page's shell calls; null when the options asked for none or this
  // program's own file cannot be named.
  app::UpdateService* updates() { return updates_ ? &*updates_ : nullptr; }
  // Waits for every task command still running (also done on destruction); directory requests
  // waiting for their turn give up.
  void join_tasks();

 private:
  bridge::ThreadTaskRunner tasks_;
  app::SharedState state_;
  bridge::CommandTable table_;
  bridge::Dispatcher dispatcher_;
  std::optional<app::UpdateService> updates_;
};

}  // namespace tw::runtime
