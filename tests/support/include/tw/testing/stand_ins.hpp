// Do-nothing stand-ins for the application's event sink and task runner, for tests and benchmarks
// that drive commands without a page: events are dropped, tasks run at once on the caller.
// Header-only, so only programs that link the application include it.
#pragma once

#include <functional>
#include <string_view>

#include "app/events.hpp"
#include "app/task_runner.hpp"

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

}  // namespace tw::test
