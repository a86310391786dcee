#include "runtime/runtime.hpp"

#include <utility>

#include "app/steam/steam_detect.hpp"
#include "app/version.hpp"
#include "commands/register_all.hpp"

namespace tw::runtime {
namespace {

bridge::CommandTable all_commands() {
  bridge::CommandTable table;
  commands::register_all_commands(table);
  return table;
}

}  // namespace

Prepared prepare(std::unique_ptr<platform::Platform> platform) {
  Prepared p;
  p.platform = std::move(platform);
  p.loaded = app::ConfigStore::load(*p.platform);
  p.http = app::make_http_client();
  p.steam = app::detect_steam_info(*p.platform);
  return p;
}

Runtime::Runtime(Prepared prepared, Options options, app::EventSink& events, bridge::MainThreadExecutor& main_thread)
    : state_(std::move(prepared.platform), std::move(prepared.http), std::move(prepared.loaded.config),
             prepared.loaded.first_run, std::move(options.endpoints), events, tasks_),
      table_(all_commands()),
      dispatcher_(table_, state_, main_thread, tasks_) {
  state_.steam.set(std::move(prepared.steam));
  state_.kept_servers.read_ahead(tasks_);  // ready before the page asks for it
  if (!options.updates) return;
  UpdateOptions& update = *options.updates;
  std::filesystem::path executable;
  if (update.executable) {
    executable = std::move(*update.executable);
  } else if (auto own = state_.platform->executable_path()) {
    executable = std::move(*own);
  } else {
    return;  // nothing an update could replace
  }
  // A portable bundle updates as a whole, from its own kind of release.
  std::optional<std::filesystem::path> bundle;
  if (!update.executable) bundle = state_.platform->portable_bundle();
  updates_.emplace(*state_.http,
                   app::UpdaterSettings{.endpoint = std::move(update.endpoint),
                                        .public_key = std::move(update.public_key),
                                        .executable = std::move(executable),
                                        .bundle = bundle,
                                        .current_version = app::kAppVersion,
                                        .platform = bundle ? std::string(TW_RELEASE_PLATFORM) + "-portable"
                                                           : std::string(TW_RELEASE_PLATFORM),
                                        .allow_loopback_http = update.allow_loopback_http},
                   tasks_);
}

Runtime::~Runtime() { join_tasks(); }

void Runtime::join_tasks() {
  // A directory request waiting for its turn gives up rather than hold the exit for a minute.
  state_.directory_pacer.close();
  tasks_.join_all();
}

}  // namespace tw::runtime
