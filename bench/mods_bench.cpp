// The mod library's two heavy paths, through the same code the commands run:
//   BM_VerifyMod       verify_mod over one addon of 1 GiB of data files with real SHA-512
//                      manifests (hashing on the blocking pool); bytes/s is the figure that
//                      bench/verify_vs_sha512sum compares with sha512sum on the same files.
//   BM_ScanLocalMods   scan_inventory over 500 addons, each with a meta and an addon.gproj, warm
//                      (the tree is read once before timing, so the page cache holds it).
// Both trees are made once per run in a temp folder; bench/verify_vs_sha512sum hands in its own
// addons root instead (TW_BENCH_VERIFY_ROOT, holding Big_0123456789ABCDEF).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/http/http_client.hpp"
#include "app/library/inventory.hpp"
#include "app/library/layout.hpp"
#include "app/shared_state.hpp"
#include "bridge/thread_task_runner.hpp"
#include "commands/mods.hpp"
#include "fake_platform.hpp"
#include "tw/testing/stand_ins.hpp"

namespace {

namespace fs = std::filesystem;

constexpr char kBigGuid[] = "0123456789ABCDEF";
constexpr size_t kVerifyFiles = 16;
constexpr size_t kVerifyFileBytes = 64u << 20;  // 16 x 64 MiB = 1 GiB
constexpr size_t kScanAddons = 500;

fs::path fresh_dir(const char* stem) {
  std::random_device rd;
  fs::path dir = fs::temp_directory_path() / (std::string(stem) + std::to_string(rd()));
  fs::create_directories(dir);
  return dir;
}

std::string hex(const unsigned char* bytes, unsigned int n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0xF]);
  }
  return out;
}

void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// One addon of kVerifyFiles pseudo-random data files, each with its manifest.
void make_big_addon(const fs::path& addons_root) {
  const fs::path dir = addons_root / (std::string("Big_") + kBigGuid);
  std::vector<uint64_t> block((1u << 20) / sizeof(uint64_t));
  uint64_t x = 0x9E3779B97F4A7C15u;
  for (size_t f = 0; f < kVerifyFiles; ++f) {
    const std::string name = "part" + std::to_string(f) + ".pak";  // no underscore: the manifest name is cut at the last one
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha512(), nullptr);
    for (size_t written = 0; written < kVerifyFileBytes; written += block.size() * 8) {
      for (auto& w : block) {  // xorshift64
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        w = x;
      }
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
      EVP_DigestUpdate(ctx, block.data(), block.size() * 8);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx, digest, &length);
    EVP_MD_CTX_free(ctx);
    write_text(dir / (name + "_manifest.json"), "{\"version\":1,\"size\":" + std::to_string(kVerifyFileBytes) +
                                                     ",\"sha512\":\"" + hex(digest, length) + "\"}");
  }
}

// 500 addons shaped like the game's: a meta with one version and a file list, a project file
// with a title and dependencies, a manifest and a small data file; and the game's settings file
// of each in a user folder beside the addons folder.
void make_many_addons(const fs::path& addons_root) {
  const fs::path user_dir =
      tw::app::layout::game_save_in(addons_root.parent_path()) / (std::string(tw::app::layout::kGameUserDirPrefix) + "1");
  for (size_t i = 0; i < kScanAddons; ++i) {
    char guid[17];
    std::snprintf(guid, sizeof guid, "%016zX", 0x5A00000000000000u + i);
    const fs::path dir = addons_root / ("Addon " + std::to_string(i) + "_" + guid);
    write_text(dir / "meta", std::string("{\"meta\":{\"id\":\"") + guid + "\",\"name\":\"Addon " + std::to_string(i) +
                                 "\",\"summary\":\"A benchmark addon\",\"versions\":[{\"version\":\"1.0." +
                                 std::to_string(i) +
                                 "\",\"dependencies\":[{\"assetId\":\"5965550F24A0C152\",\"assetName\":\"Base\","
                                 "\"version\":\"1.0.0\"}],\"package\":{\"totalSize\":4096,\"files\":[{\"name\":"
                                 "\"data.pak\",\"filePath\":\"data.pak\",\"size\":4096,\"downloadedSize\":4096,"
                                 "\"isDownloaded\":true,\"isCorrupted\":false}]}}],\"selectedRev\":0}}");
    write_text(dir / "addon.gproj", std::string("GameProject {\n ID \"Addon") + std::to_string(i) +
                                        "\"\n TITLE \"Addon " + std::to_string(i) +
                                        "\"\n Dependencies {\n  \"5965550F24A0C152\"\n }\n}\n");
    write_text(dir / "data.pak_manifest.json", "{\"version\":1,\"size\":4096,\"sha512\":\"\"}");
    write_text(dir / "data.pak", std::string(4096, 'd'));
    write_text(tw::app::layout::addon_settings_file(user_dir, guid),
               "{\n  \"m_bIsBlocked\": false,\n  \"m_bIsEnabled\": true,\n  \"m_bIsFavorite\": false,\n"
               "  \"m_fMyRating\": null\n}");
  }
}

struct World {
  fs::path home;
  bool owned = false;
  tw::test::DropEvents events;
  tw::bridge::ThreadTaskRunner runner;  // the real pool, as the program runs it
  std::unique_ptr<tw::app::SharedState> state;

  // With `env_root` set, that folder is the game addons folder and is left in place; otherwise
  // a temp tree is made by `make` and removed at exit.
  World(const char* stem, const char* env_root, const std::function<void(const fs::path&)>& make) {
    auto platform = std::make_unique<tw::platform::FakePlatform>();
    fs::path addons;
    if (const char* given = std::getenv(env_root); given && *given) {
      addons = given;
    } else {
      home = fresh_dir(stem);
      owned = true;
      addons = tw::app::layout::game_addons_in(home);
      make(addons);
    }
    tw::app::SteamInfo steam;
    steam.steamExe = "steam.sh";
    steam.defaultAddonsDir = addons.string();
    state = std::make_unique<tw::app::SharedState>(std::move(platform), tw::app::make_http_client(), tw::app::AppConfig{},
                                                   false, tw::app::Endpoints{}, events, runner);
    state->steam.set(steam);
  }
  ~World() {
    std::error_code ec;
    if (owned) fs::remove_all(home, ec);
  }
};

void BM_VerifyMod(benchmark::State& state) {
  static World world("tw_verify_bench_", "TW_BENCH_VERIFY_ROOT", make_big_addon);
  for (auto _ : state) {
    const auto result = tw::commands::verify_mod(*world.state, kBigGuid);
    if (!result || !result->ok || result->checkedFiles != kVerifyFiles) {
      static std::string why;  // SkipWithError keeps the pointer
      why = "verify_mod did not report every file clean: " + (result ? to_json(*result).dump() : result.error());
      state.SkipWithError(why.c_str());
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kVerifyFiles * kVerifyFileBytes));
}
BENCHMARK(BM_VerifyMod)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScanLocalMods(benchmark::State& state) {
  static World world("tw_scan_bench_", "TW_BENCH_SCAN_ROOT", make_many_addons);
  const auto first = tw::app::scan_inventory(*world.state);  // warms the page cache too
  if (first.size() != kScanAddons || first.front().enabled != true) {
    state.SkipWithError("the scan did not find every addon");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(tw::app::scan_inventory(*world.state));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kScanAddons));
}
BENCHMARK(BM_ScanLocalMods)->Unit(benchmark::kMillisecond);

}  // namespace
