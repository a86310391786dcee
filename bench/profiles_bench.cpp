// Profile activation, through the same code the command runs:
//   BM_FirstActivationSnapshot  the snapshot pass of a first activation: 200 installed addons
//                               holding 20,000 files, none cached yet, copied into the version
//                               cache as hard links by the real Linux back end. The cache is
//                               removed between iterations (untimed). bench/snapshot_vs_cp
//                               compares it with `cp -al` of the same tree in the same run.
//   BM_WarmActivation100        activate_profile of a 100-mod profile whose snapshots are all
//                               in place (half the mods pinned to a cached version): load the
//                               profiles, scan both roots, check the cache, replace the 100
//                               links, save the active id. It runs on the fake platform, whose
//                               links are the same symlink(2) calls and whose credential store
//                               is in memory (the desktop's store is not part of the figure).
// The trees are made once per run in a temp folder; bench/snapshot_vs_cp hands in its own
// addons root instead (TW_BENCH_SNAPSHOT_ROOT).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>

#include "app/library/layout.hpp"
#include "app/profiles/activation.hpp"
#include "app/shared_state.hpp"
#include "app/library/version_cache.hpp"
#include "fake_platform.hpp"
#include "tw/testing/stand_ins.hpp"

namespace {

namespace fs = std::filesystem;

constexpr size_t kSnapshotAddons = 200;
constexpr size_t kFilesPerAddon = 100;  // the meta and 99 data files in three folders
constexpr size_t kWarmMods = 100;

fs::path fresh_dir(const char* stem) {
  std::random_device rd;
  fs::path dir = fs::temp_directory_path() / (std::string(stem) + std::to_string(rd()));
  fs::create_directories(dir);
  return dir;
}

void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string guid_of(size_t base, size_t i) {
  char guid[17];
  std::snprintf(guid, sizeof guid, "%016zX", base + i);
  return guid;
}

// An addon with a meta naming one version (and its size, as the game writes it) and
// `data_files` small files spread over three folders.
void make_addon(const fs::path& root, const std::string& guid, size_t index, size_t data_files) {
  const fs::path dir = root / ("Addon" + std::to_string(index) + "_" + guid);
  write_text(dir / "meta", "{\"meta\":{\"id\":\"" + guid + "\",\"name\":\"Addon " + std::to_string(index) +
                               "\",\"versions\":[{\"version\":\"1.0." + std::to_string(index) +
                               "\",\"package\":{\"totalSize\":4096}}]}}");
  static const char* const kFolders[] = {"data", "data/textures", "scripts"};
  for (size_t f = 0; f < data_files; ++f) {
    write_text(dir / kFolders[f % 3] / ("file" + std::to_string(f) + ".bin"), std::string(64, 'x'));
  }
}

void make_snapshot_tree(const fs::path& addons) {
  for (size_t i = 0; i < kSnapshotAddons; ++i) make_addon(addons, guid_of(0x5B00000000000000u, i), i, kFilesPerAddon - 1);
}

void BM_FirstActivationSnapshot(benchmark::State& state) {
  fs::path home;
  fs::path addons;
  if (const char* given = std::getenv("TW_BENCH_SNAPSHOT_ROOT"); given && *given) {
    addons = given;
    home = fresh_dir("tw_snapshot_cache_");
  } else {
    home = fresh_dir("tw_snapshot_bench_");
    addons = tw::app::layout::game_addons_in(home);
    make_snapshot_tree(addons);
  }
  const fs::path cache = tw::app::layout::version_cache_dir(home / "library");
  const auto platform = tw::platform::make_native_platform();
  const tw::app::InstalledMods mods = tw::app::scan_installed_mods({addons});
  std::mutex pass;
  if (mods.size() != kSnapshotAddons) state.SkipWithError("the tree does not hold 200 addons");

  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ec;
    fs::remove_all(cache, ec);
    // The removal's journal work must not spill into the timed pass (the comparison script
    // syncs before each `cp -al` too).
    ::sync();
    state.ResumeTiming();
    const auto warnings = tw::app::snapshot_installed(*platform, pass, mods, cache);
    if (!warnings.empty()) {
      static std::string why;  // SkipWithError keeps the pointer
      why = "snapshot failed: " + warnings.front();
      state.SkipWithError(why.c_str());
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSnapshotAddons * kFilesPerAddon));
  std::error_code ec;
  fs::remove_all(home, ec);  // the cache, and the tree when it was made here
}
BENCHMARK(BM_FirstActivationSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

struct WarmWorld {
  fs::path home = fresh_dir("tw_activation_bench_");
  tw::test::DropEvents events;
  tw::test::InlineTasks tasks;
  std::unique_ptr<tw::app::SharedState> state;

  WarmWorld() {
    auto platform = std::make_unique<tw::platform::FakePlatform>();
    platform->config = home / "config";
    platform->documents = home / "Documents";
    tw::app::AppConfig config;
    config.libraryDir = (home / "library").string();
    state = std::make_unique<tw::app::SharedState>(std::move(platform), nullptr, std::move(config), false,
                                                   tw::app::Endpoints{}, events, tasks);
    // Half the mods in the game's folder, half in the library; every other one pinned to the
    // version it has, which the first activation caches.
    const fs::path game = tw::app::layout::game_addons_in(tw::app::layout::game_folder(home / "Documents"));
    tw::app::Profile profile{.id = "warm", .name = "Warm"};
    for (size_t i = 0; i < kWarmMods; ++i) {
      const std::string guid = guid_of(0x5C00000000000000u, i);
      make_addon(i % 2 ? game : tw::app::layout::addons_dir(home / "library"), guid, i, 5);
      std::optional<std::string> pin;
      if (i % 2 == 0) pin = "1.0." + std::to_string(i);
      profile.mods.push_back({guid, "Addon " + std::to_string(i), pin});
    }
    (void)state->profiles.write({profile});
  }
  ~WarmWorld() {
    std::error_code ec;
    fs::remove_all(home, ec);
  }
};

void BM_WarmActivation100(benchmark::State& state) {
  WarmWorld world;
  const auto first = tw::app::activate_profile(*world.state, "warm");  // fills the cache
  if (!first || first->linked != kWarmMods || !first->warnings.empty()) {
    state.SkipWithError("the first activation did not link every mod");
    return;
  }
  for (auto _ : state) {
    const auto report = tw::app::activate_profile(*world.state, "warm");
    if (!report || report->linked != kWarmMods) {
      state.SkipWithError("a warm activation did not link every mod");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kWarmMods));
}
BENCHMARK(BM_WarmActivation100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
