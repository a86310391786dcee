// Decoding one realistic server info reply and building the request, the per-server work of a
// server-list refresh.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tw/core/a2s.hpp"

namespace {

void put_str(std::vector<uint8_t>& out, const std::string& s) {
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0);
}
void put_le(std::vector<uint8_t>& out, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An info reply as a populated server sends it: game port, steam id, keywords and game id.
std::vector<uint8_t> realistic_info_reply() {
  std::vector<uint8_t> out = {0xFF, 0xFF, 0xFF, 0xFF, 0x49, 17};
  put_str(out, "Night Ops | Conflict | EU #1 | Discord: nightops");
  put_str(out, "Everon");
  put_str(out, "ArmaReforger");
  put_str(out, "Conflict - Everon");
  put_le(out, 0x9BC0, 2);
  out.insert(out.end(), {42, 64, 0, 'd', 'l', 0, 0});
  put_str(out, "1.2.0.76");
  out.push_back(0x80 | 0x10 | 0x20 | 0x01);
  put_le(out, 2001, 2);
  put_le(out, 90171234567890123ULL, 8);
  put_str(out, "conflict,everon,pve,eu,modded");
  put_le(out, 1874880, 8);
  return out;
}

void BM_A2sDecodeInfo(benchmark::State& state) {
  const std::vector<uint8_t> datagram = realistic_info_reply();
  for (auto _ : state) {
    auto reply = tw::core::decode_a2s_reply(datagram);
    if (!reply) state.SkipWithError("reply did not decode");
    benchmark::DoNotOptimize(reply);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(datagram.size()));
}
BENCHMARK(BM_A2sDecodeInfo);

void BM_A2sBuildRequest(benchmark::State& state) {
  const tw::core::A2sChallenge challenge = {0x5A, 0x13, 0x7C, 0xE2};
  for (auto _ : state) {
    auto request = tw::core::build_a2s_info_request(challenge);
    benchmark::DoNotOptimize(request);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_A2sBuildRequest);

}  // namespace
