// Live confirmation of a watch list: `a2s_ping` of 50 watched servers, each a socket of its own
// that challenges first and then answers its info, every answer held back 60 ms to stand for an
// internet round trip (so one server costs about two round trips, as a real one does). Real
// sockets through the Linux platform. The figure is one whole confirmation, in milliseconds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "a2s_responder.hpp"
#include "app/servers/a2s_query.hpp"
#include "tw/platform/platform.hpp"

namespace {

using namespace std::chrono_literals;

constexpr tw::core::A2sChallenge kChallenge = {0x11, 0x22, 0x33, 0x44};
constexpr size_t kWatched = 50;

tw::test::Bytes info(uint16_t port) {
  tw::core::A2sInfo i;
  i.protocol = 17;
  i.name = "Watched " + std::to_string(port);
  i.map = "Everon";
  i.folder = "ArmaReforger";
  i.game = "Conflict - Everon";
  i.players = static_cast<uint8_t>(port % 64);
  i.maxPlayers = 64;
  i.version = "1.3.0.42";
  return tw::test::encode_info_reply(i);
}

void BM_ConfirmWatched50(benchmark::State& state) {
  tw::test::UdpResponder responder(
      [](const tw::test::Request& r) -> std::optional<tw::test::Bytes> {
        if (tw::test::request_challenge(r.bytes) == kChallenge) return info(r.local_port);
        return tw::test::encode_challenge_reply(kChallenge);
      },
      60ms, kWatched);
  std::vector<tw::app::A2sTarget> targets;
  for (uint16_t port : responder.ports()) targets.push_back({"127.0.0.1", port});
  const auto platform = tw::platform::make_native_platform();
  for (auto _ : state) {
    auto results = tw::app::a2s_ping(*platform, targets);
    size_t ok = 0;
    for (const auto& r : results) ok += r.ok ? 1 : 0;
    if (ok != kWatched) state.SkipWithError("not every watched server answered");
    benchmark::DoNotOptimize(results);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWatched));
}
BENCHMARK(BM_ConfirmWatched50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
