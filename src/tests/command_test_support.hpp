// A SharedState for command tests: a FakePlatform (or any platform), an optional HTTP client,
// a configuration and endpoints, with events dropped and tasks run inline.
#pragma once

#include <memory>

#include "app/shared_state.hpp"
#include "bridge/command_table.hpp"
#include "bridge/dispatcher.hpp"
#include "tw/testing/stand_ins.hpp"

namespace tw::test {

// A command function's result as the page receives it: the record turned into JSON at the
// bridge's edge, the error kept.
template <class T>
bridge::CommandResult answer(T result) {
  return bridge::to_reply(std::move(result));
}

struct StateFixture {
  DropEvents events;
  InlineTasks tasks;
  std::unique_ptr<app::SharedState> state;

  StateFixture(std::unique_ptr<platform::Platform> platform, std::unique_ptr<app::HttpClient> http = nullptr,
               app::AppConfig config = {}, app::Endpoints endpoints = {})
      : state(std::make_unique<app::SharedState>(std::move(platform), std::move(http), std::move(config), false,
                                                 std::move(endpoints), events, tasks)) {}

  // Runs a registered command as the bridge does: its arguments read first, then the handler
  // on the calling thread.
  bridge::CommandResult call(const bridge::CommandTable& table, std::string_view name, const Json& args) {
    const bridge::Command* command = table.find(name);
    if (!command) return std::unexpected("no command " + std::string(name));
    return bridge::call_now(*command, *state, args);
  }
};

}  // namespace tw::test
