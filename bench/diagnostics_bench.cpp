// The diagnostics commands' heavy paths, through the code the commands run. Both run on the
// window's main thread, so their time is time the window does not answer.
//   BM_CrashSummary     get_crash_summary of one session whose console log is 64 MiB of
//                       log-like text (only its last MiB is read, checked as UTF-8 and its
//                       last 40 lines kept); bytes/s counts the bytes read.
//   BM_ExportDiagBundle export_diag_bundle of three sessions of 32 MiB of log text each
//                       (read, DEFLATE-compressed, written); bytes/s counts the log bytes in.
// The sessions are made once per run in a temp folder and read warm (page cache).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "app/diagnostics/diag_bundle.hpp"
#include "app/diagnostics/log_sessions.hpp"
#include "app/library/layout.hpp"
#include "app/shared_state.hpp"
#include "bridge/thread_task_runner.hpp"
#include "fake_platform.hpp"
#include "tw/testing/stand_ins.hpp"

namespace {

namespace fs = std::filesystem;

constexpr size_t kSummaryConsoleBytes = 64u << 20;
constexpr size_t kBundleConsoleBytes = 32u << 20;

// Lines shaped like the game's console log: a time, a channel and varying text, so DEFLATE
// sees the repetition and the variety of the real thing.
std::string log_text(size_t bytes, unsigned seed) {
  static constexpr const char* kChannels[] = {"ENGINE", "SCRIPT", "RESOURCES", "NETWORK", "WORLD", "RPL"};
  static constexpr const char* kWords[] = {"Loading", "addon", "entity", "spawned", "prefab", "replication",
                                           "warning", "texture", "streaming", "player", "chunk", "queued"};
  std::mt19937 rng(seed);
  std::string out;
  out.reserve(bytes + 256);
  char stamp[32];
  for (unsigned n = 0; out.size() < bytes; ++n) {
    std::snprintf(stamp, sizeof stamp, "%02u:%02u:%02u.%03u ", (n / 360000) % 24, (n / 6000) % 60, (n / 100) % 60,
                  (n * 7) % 1000);
    out += stamp;
    out += kChannels[rng() % std::size(kChannels)];
    out += "   : ";
    for (unsigned w = 0, words = 3 + rng() % 8; w < words; ++w) {
      out += kWords[rng() % std::size(kWords)];
      out += ' ';
    }
    out += std::to_string(rng() % 100000);
    out += '\n';
  }
  return out;
}

void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

struct World {
  fs::path root = fs::temp_directory_path() / ("tw-bench-diag-" + std::to_string(std::random_device{}()));
  tw::test::DropEvents events;
  tw::bridge::ThreadTaskRunner tasks{2};
  std::unique_ptr<tw::app::SharedState> state;

  World() {
    auto platform = std::make_unique<tw::platform::FakePlatform>();
    platform->documents = root / "Documents";
    platform->downloads = root / "Downloads";
    fs::create_directories(root / "Downloads");
    state = std::make_unique<tw::app::SharedState>(std::move(platform), nullptr, tw::app::AppConfig{}, false,
                                                   tw::app::Endpoints{}, events, tasks);
  }
  ~World() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path logs() const { return tw::app::layout::game_logs_in(tw::app::layout::game_folder(root / "Documents")); }
};

void BM_CrashSummary(benchmark::State& st) {
  World w;
  const fs::path session = w.logs() / "logs_2025-01-31_21-05-09";
  put(session / "console.log", log_text(kSummaryConsoleBytes, 1));
  put(session / "error.log", log_text(64 << 10, 2));
  put(session / "crash.log", "Access violation\n");
  const auto bytes = std::min<uint64_t>(fs::file_size(session / "console.log"), tw::app::kLogReadBytes) +
                     std::min<uint64_t>(fs::file_size(session / "error.log"), tw::app::kLogReadBytes);
  for (auto _ : st) {
    auto summary = tw::app::crash_summary(*w.state, "logs_2025-01-31_21-05-09");
    if (!summary || summary->fields.consoleTail.size() != 40) st.SkipWithError("summary failed");
    benchmark::DoNotOptimize(summary);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * bytes));
}
BENCHMARK(BM_CrashSummary)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportDiagBundle(benchmark::State& st) {
  World w;
  uint64_t bytes = 0;
  for (unsigned i = 0; i < 3; ++i) {
    const fs::path session = w.logs() / ("logs_2025-01-3" + std::to_string(i) + "_21-05-09");
    put(session / "console.log", log_text(kBundleConsoleBytes, 10 + i));
    put(session / "error.log", log_text(256 << 10, 20 + i));
    bytes += fs::file_size(session / "console.log") + fs::file_size(session / "error.log");
  }
  uint64_t zip_size = 0;
  for (auto _ : st) {
    auto path = tw::app::export_diag_bundle(*w.state, std::chrono::system_clock::now());
    if (!path) {
      st.SkipWithError(path.error().c_str());
      break;
    }
    zip_size = fs::file_size(*path);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * bytes));
  st.counters["ratio"] = zip_size ? static_cast<double>(bytes) / static_cast<double>(zip_size) : 0.0;
}
BENCHMARK(BM_ExportDiagBundle)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
