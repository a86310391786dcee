#include "app/servers/host_ping.hpp"

#include "app/bounded.hpp"
#include "app/servers/probe_targets.hpp"
#include "tw/core/ping_output.hpp"

namespace tw::app {

Json to_json(const PingResult& r) {
  Json v = Json::object();
  v["id"] = r.id;
  v["ms"] = r.ms ? Json(*r.ms) : Json(nullptr);
  return v;
}

std::expected<std::vector<PingTarget>, std::string> read_ping_targets(const Json& value) {
  return read_probe_targets<PingTarget>(value, [](const core::json::ObjectReader& reader) -> std::expected<PingTarget, std::string> {
    PingTarget target;
    for (auto [key, out] : {std::pair{"id", &target.id}, std::pair{"ip", &target.ip}}) {
      auto text = reader.string(key);
      if (!text) return std::unexpected(text.error());
      if (!*text) return std::unexpected(reader.missing(key));
      *out = std::move(**text);
    }
    return target;
  });
}

std::optional<uint32_t> ping_host(const platform::Platform& platform, const std::string& host) {
  if (!core::is_pingable_host(host)) return std::nullopt;
  // The exit code says nothing useful (a lost reply and a bad name both fail): only the
  // output decides.
  auto run = platform.run_captured(kPingProgram, platform.ping_arguments(host));
  if (!run) return std::nullopt;
  return core::parse_ping_ms(run->out);
}

std::vector<PingResult> ping_hosts(const platform::Platform& platform, std::span<const PingTarget> targets) {
  std::vector<PingResult> results;
  results.reserve(targets.size());
  // Each item runs on a thread of the bounded helper that does nothing else, so waiting for
  // the tool holds up no other work.
  for_each_bounded(
      targets, kPingMaxInFlight,
      [&](const PingTarget& target) {
        PingResult r{target.id, std::nullopt};
        try {
          r.ms = ping_host(platform, target.ip);
        } catch (...) {
          // One target's failure never fails the others.
        }
        return r;
      },
      [&](PingResult&& r) { results.push_back(std::move(r)); });
  return results;
}

}  // namespace tw::app
