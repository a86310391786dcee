#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "tw/core/base58.hpp"
#include "tw/core/share_code.hpp"

namespace {

using tw::core::PresetPayload;

// A modpack as players share them: 50 mods with workshop GUIDs, every third pinned.
PresetPayload fifty_mods() {
  PresetPayload p{"Weekend ops — Everon", "Our weekly event pack. Join the Discord for the schedule.", {},
                  "-maxFPS 60 -nosplash"};
  std::mt19937_64 rng(0x5965550F24A0C152ull);
  for (int i = 0; i < 50; ++i) {
    char guid[17];
    std::snprintf(guid, sizeof guid, "%016llX", static_cast<unsigned long long>(rng()));
    std::optional<std::string> version;
    if (i % 3 == 0) version = "1.2." + std::to_string(i);
    p.mods.push_back({guid, "Mod " + std::to_string(i) + " - Weapons & Vehicles Pack", version});
  }
  return p;
}

void BM_ShareCodeEncode50Mods(benchmark::State& state) {
  const PresetPayload p = fifty_mods();
  size_t code_size = 0;
  for (auto _ : state) {
    auto code = tw::core::encode_share_code(p);
    if (!code) {
      state.SkipWithError("encode failed");
      return;
    }
    code_size = code->size();
    benchmark::DoNotOptimize(code);
  }
  state.counters["code_chars"] = static_cast<double>(code_size);
}
BENCHMARK(BM_ShareCodeEncode50Mods)->Unit(benchmark::kMicrosecond);

void BM_ShareCodeDecode50Mods(benchmark::State& state) {
  const auto code = tw::core::encode_share_code(fifty_mods());
  if (!code) {
    state.SkipWithError("encode failed");
    return;
  }
  for (auto _ : state) {
    auto p = tw::core::decode_share_code(*code);
    if (!p) {
      state.SkipWithError("decode failed");
      return;
    }
    benchmark::DoNotOptimize(p);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * code->size()));
  state.counters["code_chars"] = static_cast<double>(code->size());
}
BENCHMARK(BM_ShareCodeDecode50Mods)->Unit(benchmark::kMicrosecond);

// The number conversion alone on text of 1 to 16 KB: the cost grows with the square of the
// length, so this shows where a pasted text stops being instant.
void BM_Base58Decode(benchmark::State& state) {
  std::mt19937 rng(58);
  std::string bytes(static_cast<size_t>(state.range(0)) * 3 / 4, '\0');
  for (auto& b : bytes) b = static_cast<char>(rng());
  const std::string text = tw::core::base58_encode(bytes);
  for (auto _ : state) {
    auto out = tw::core::base58_decode(text);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Base58Decode)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMicrosecond);

void BM_Base58Encode(benchmark::State& state) {
  std::mt19937 rng(58);
  std::string bytes(static_cast<size_t>(state.range(0)) * 3 / 4, '\0');
  for (auto& b : bytes) b = static_cast<char>(rng());
  for (auto _ : state) {
    auto out = tw::core::base58_encode(bytes);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Base58Encode)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMicrosecond);

}  // namespace
