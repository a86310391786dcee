// A SharedState for command tests: a FakePlatform (or any platform), an optional HTTP client,
// a configuration and endpoints, with events dropped and tasks run inline.
#pragma once

#include <memory>

#include "app/shared_state.hpp"
#include "bridge/command_table.hpp"
#include "bridge/dispatcher.hpp"

namespace tw::test {

class DropEvents final : public app::EventSink {
 public:
  void emit(std::string_view, const Json&) override {}
};

class InlineTasks final : public app::TaskRunner {
 public:
  void spawn(std::function<void()> task) override { task(); }
  void run_blocking(const std::function<void()>& work) override { work(); }
};

struct StateFixture {
  DropEvents events;
  InlineTasks tasks;
  std::unique_ptr<app::SharedState> state;

  StateFixture(std::unique_ptr<platform::Platform> platform, std::unique_ptr<app::HttpClient> http = nullptr,
               app::AppConfig config = {}, app::Endpoints endpoints = {})
      : state(std::make_unique<app::SharedState>(std::move(platform), std::move(http), std::move(config), false,
                                                 std::move(endpoints), events, tasks)) {}

  // Runs a registered command as the bridge does: its argument check first, then the handler
  // on the calling thread.
  bridge::CommandResult call(const bridge::CommandTable& table, std::string_view name, const Json& args) {
    const bridge::Command* command = table.find(name);
    if (!command) return std::unexpected("no command " + std::string(name));
    auto checked = bridge::check_arguments(*command, args);
    if (!checked) return std::unexpected(checked.error());
    return bridge::run_handler(*command, *state, *checked);
  }
};

}  // namespace tw::test
