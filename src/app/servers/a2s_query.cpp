/*
 * Asks game servers for their status over UDP and shapes the answers for JSON. read_a2s_targets
 * checks the incoming list, and a2s_ping runs query_a2s on each target through for_each_bounded.
 * Each query opens its own socket, and a failure becomes a result with `ok` false and a text, so
 * one dead server does not spoil the others' results.
 */
#include "app/servers/a2s_query.hpp"

#include <limits>
#include <variant>

#include "app/bounded.hpp"
#include "app/servers/probe_targets.hpp"
#include "tw/core/a2s.hpp"

namespace tw::app {
namespace {

using Clock = std::chrono::steady_clock;

template <class T>
Json or_null(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

// Rounds down and clamps to the range of the result: 12.9 ms gives 12, a negative duration gives
// 0.
uint32_t whole_ms(Clock::duration d) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  if (ms < 0) return 0;
  return ms > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(ms);
}

A2sResult failed(A2sResult r, std::string message) {
  r.ok = false;
  r.error = std::move(message);
  return r;
}

// The scenario is the game text, or the keywords when that is empty. An empty scenario or version
// stays unset and so becomes null in the JSON.
A2sResult succeeded(A2sResult r, const core::A2sInfo& info, uint32_t rtt_ms) {
  r.ok = true;
  r.pingMs = rtt_ms;
  r.name = info.name;
  r.players = info.players;
  r.maxPlayers = info.maxPlayers;
  // The map and folder texts are not shown: servers fill them inconsistently.
  if (!info.game.empty()) {
    r.scenario = info.game;
  } else if (info.keywords && !info.keywords->empty()) {
    r.scenario = info.keywords;
  }
  if (!info.version.empty()) r.version = info.version;
  return r;
}

}  // namespace

Json to_json(const A2sResult& r) {
  Json v = Json::object();
  v["host"] = r.host;
  v["port"] = r.port;
  v["ok"] = r.ok;
  v["pingMs"] = or_null(r.pingMs);
  v["name"] = or_null(r.name);
  v["players"] = or_null(r.players);
  v["maxPlayers"] = or_null(r.maxPlayers);
  v["scenario"] = or_null(r.scenario);
  v["version"] = or_null(r.version);
  v["error"] = or_null(r.error);
  return v;
}

std::expected<std::vector<A2sTarget>, std::string> read_a2s_targets(const Json& value) {
  return read_probe_targets<A2sTarget>(value, [](const core::json::ObjectReader& reader) -> std::expected<A2sTarget, std::string> {
    auto host = reader.string("host");
    if (!host) return std::unexpected(host.error());
    if (!*host) return std::unexpected(reader.missing("host"));
    auto port = reader.u32("port");
    if (!port) return std::unexpected(port.error());
    if (!*port) return std::unexpected(reader.missing("port"));
    // The port is read as 32 bits so that 70000 is refused by its value; a bare cast would turn it
    // into 4464. Port 0 passes.
    if (**port > std::numeric_limits<uint16_t>::max()) {
      return std::unexpected("invalid value: " + std::to_string(**port) + ", expected a port (0 to 65535) for `port`");
    }
    return A2sTarget{std::move(**host), static_cast<uint16_t>(**port)};
  });
}

A2sResult query_a2s(const platform::Platform& platform, const A2sTarget& target) {
  // Host and port are filled in first, so that every failure below still names its target.
  A2sResult result{.host = target.host, .port = target.port};
  auto socket = platform.open_udp_socket();
  if (!socket) return failed(std::move(result), "UDP socket unavailable (" + socket.error() + ")");
  platform::UdpSocket& udp = **socket;
  if (auto connected = udp.connect(target.host, target.port); !connected) {
    return failed(std::move(result), "Host unreachable (" + connected.error() + ")");
  }

  std::vector<uint8_t> buffer(kA2sReceiveBuffer);  // reused by the second exchange
  std::vector<uint8_t> request = core::build_a2s_info_request(std::nullopt);
  // Runs at most twice. A challenge in the first exchange is put into a new request; in the
  // second, a challenge ends the query and an info reply completes it.
  for (int exchange = 1;; ++exchange) {
    // Restarted for each exchange, so the ping is one round trip, without the connect or an
    // earlier challenge.
    const auto start = Clock::now();
    if (auto sent = udp.send(request); !sent) return failed(std::move(result), "Send failed (" + sent.error() + ")");
    auto received = udp.receive(buffer, kA2sReplyTimeout);
    if (!received) return failed(std::move(result), "Receive failed (" + received.error() + ")");
    // The text spells out the limit, so it has to change together with kA2sReplyTimeout.
    if (!*received) return failed(std::move(result), "No reply within 1.5s");
    const uint32_t rtt = whole_ms(Clock::now() - start);

    // Only the bytes just received are decoded; the rest of the buffer may still hold the first
    // exchange's reply.
    auto reply = core::decode_a2s_reply(std::span<const uint8_t>(buffer.data(), **received));
    if (!reply) return failed(std::move(result), "Bad A2S reply (" + core::to_string(reply.error()) + ")");
    if (const auto* challenge = std::get_if<core::A2sChallenge>(&*reply)) {
      if (exchange == 2) return failed(std::move(result), "Server kept challenging — gave up");
      request = core::build_a2s_info_request(*challenge);
      continue;
    }
    return succeeded(std::move(result), std::get<core::A2sInfo>(*reply), rtt);
  }
}

// The results are appended without a lock, so for_each_bounded must not run the second callback on
// two threads at once. Each result carries its host and port, which lets a caller match it to its
// target.
std::vector<A2sResult> a2s_ping(const platform::Platform& platform, std::span<const A2sTarget> targets) {
  std::vector<A2sResult> results;
  results.reserve(targets.size());
  for_each_bounded(
      targets, kA2sMaxInFlight, [&](const A2sTarget& target) { return query_a2s(platform, target); },
      [&](A2sResult&& r) { results.push_back(std::move(r)); });
  return results;
}

}  // namespace tw::app
