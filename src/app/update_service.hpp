// UpdateService: the Updater behind the page's shell calls, each call run as its own task.
//
// Thread safety: as bridge::UpdateHost.
#pragma once

#include "app/updater.hpp"
#include "bridge/task_runner.hpp"
#include "bridge/update_host.hpp"

namespace tw::app {

class UpdateService final : public bridge::UpdateHost {
 public:
  UpdateService(HttpClient& http, UpdaterSettings settings, bridge::TaskRunner& tasks)
      : updater_(http, std::move(settings)), tasks_(tasks) {}

  void check_update(std::function<void(bridge::CommandResult)> done) override;
  void install_update(std::function<void(const Json& event)> on_event,
                      std::function<void(bridge::CommandResult)> done) override;

 private:
  Updater updater_;
  bridge::TaskRunner& tasks_;
};

}  // namespace tw::app
