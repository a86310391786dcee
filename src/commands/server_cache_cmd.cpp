// The kept server list's commands: load_server_cache and save_server_cache over the list in
// app/servers/kept_server_list.hpp.
#include <chrono>

#include "app/shared_state.hpp"
#include "commands/register_all.hpp"

namespace tw::commands {
namespace {

std::expected<std::vector<core::ServerInfo>, std::string> read_servers(const Json& value) {
  if (!value.is_array()) return std::unexpected("invalid type: " + core::json::kind_name(value) + ", expected an array");
  std::vector<core::ServerInfo> servers;
  servers.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    auto s = core::server_info_from_json(value[i]);
    if (!s) return std::unexpected("element " + std::to_string(i) + ": " + s.error());
    servers.push_back(std::move(*s));
  }
  return servers;
}

// The arguments of save_server_cache: the list, read by the bridge.
struct SaveServerCacheArgs {
  std::vector<core::ServerInfo> servers;
};

uint64_t now_ms() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace

void register_server_cache(bridge::CommandTable& table) {
  table.add("load_server_cache", bridge::RunsOn::Task,
            [](app::SharedState& state) { return state.kept_servers.answer(); });
  table.add("save_server_cache", bridge::RunsOn::Task,
            {bridge::arg("servers", bridge::ArgKind::Array, &SaveServerCacheArgs::servers, read_servers)},
            [](app::SharedState& state, SaveServerCacheArgs args) {
              return state.kept_servers.save({now_ms(), std::move(args.servers)});
            });
}

}  // namespace tw::commands
