// game_status through the real back end: one fresh listing of every process on this machine
// (comm and cmdline of each), the work that holds up the window's main thread while the page
// asks whether the game runs. The counter "processes" is how many /proc entries one call read.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "app/shared_state.hpp"
#include "commands/launch.hpp"
#include "tw/platform/platform.hpp"

namespace {

class NoEvents final : public tw::app::EventSink {
 public:
  void emit(std::string_view, const tw::Json&) override {}
};

class InlineTasks final : public tw::app::TaskRunner {
 public:
  void spawn(std::function<void()> task) override { task(); }
  void run_blocking(const std::function<void()>& work) override { work(); }
};

void BM_GameStatus(benchmark::State& bench) {
  NoEvents events;
  InlineTasks tasks;
  tw::app::SharedState state(tw::platform::make_native_platform(), nullptr, {}, false, {}, events, tasks);
  for (auto _ : bench) {
    auto status = tw::commands::game_status(state);
    benchmark::DoNotOptimize(status);
  }
  size_t processes = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const auto name = e.path().filename().string();
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) ++processes;
  }
  bench.counters["processes"] = static_cast<double>(processes);
}
BENCHMARK(BM_GameStatus)->Unit(benchmark::kMillisecond);

}  // namespace
