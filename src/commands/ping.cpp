#include "commands/ping.hpp"

#include "app/shared_state.hpp"
#include "app/bounded.hpp"
#include "commands/target_list_command.hpp"
#include "tw/core/ping_output.hpp"
#include "tw/core/strict_json.hpp"

namespace tw::commands {

Json to_json(const PingResult& r) {
  Json v = Json::object();
  v["id"] = r.id;
  v["ms"] = r.ms ? Json(*r.ms) : Json(nullptr);
  return v;
}

std::expected<std::vector<PingTarget>, std::string> read_ping_targets(const Json& value) {
  if (!value.is_array()) return std::unexpected("invalid type: " + core::json::kind_name(value) + ", expected an array");
  std::vector<PingTarget> targets;
  targets.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const Json& element = value[i];
    const std::string where = "element " + std::to_string(i) + ": ";
    if (!element.is_object()) {
      return std::unexpected(where + "invalid type: " + core::json::kind_name(element) + ", expected an object");
    }
    const core::json::ObjectReader reader(element);
    PingTarget target;
    for (auto [key, out] : {std::pair{"id", &target.id}, std::pair{"ip", &target.ip}}) {
      auto text = reader.string(key);
      if (!text) return std::unexpected(where + text.error());
      if (!*text) return std::unexpected(where + reader.missing(key));
      *out = std::move(**text);
    }
    targets.push_back(std::move(target));
  }
  return targets;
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
  app::for_each_bounded(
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

void register_ping(bridge::CommandTable& table) {
  add_target_list_command(table, "ping_hosts", read_ping_targets, ping_hosts);
}

}  // namespace tw::commands
