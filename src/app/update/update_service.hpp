// UpdateService: the Updater behind the page's shell calls, each call run as its own task.
//
// Thread safety: as UpdateHost.
#pragma once

#include "app/update/updater.hpp"
#include "app/task_runner.hpp"
#include "app/update/update_host.hpp"

namespace tw::app {

class UpdateService final : public UpdateHost {
 public:
  UpdateService(HttpClient& http, UpdaterSettings settings, TaskRunner& tasks)
      : updater_(http, std::move(settings)), tasks_(tasks) {}

  void check_update(std::function<void(Result)> done) override;
  void install_update(std::function<void(const Json& event)> on_event,
                      std::function<void(Result)> done) override;

 private:
  Updater updater_;
  TaskRunner& tasks_;
};

}  // namespace tw::app
