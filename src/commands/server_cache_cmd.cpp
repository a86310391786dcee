#include "commands/server_cache_cmd.hpp"

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>

#include "app/io/file_bytes.hpp"
#include "app/io/rename_into_place.hpp"
#include "app/shared_state.hpp"
#include "commands/register_all.hpp"

namespace tw::commands {
namespace {

namespace fs = std::filesystem;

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

// What `load_server_cache` answers: {savedAt, servers}, or null.
Json kept_list_answer(const platform::Platform& platform) {
  auto cache = load_server_cache(platform);
  if (!cache) return Json(nullptr);
  Json v = Json::object();
  v["savedAt"] = cache->savedAtMs;
  Json servers = Json::array();
  for (const auto& s : cache->servers) servers.push_back(core::to_json(s));
  v["servers"] = std::move(servers);
  return v;
}

}  // namespace

void read_server_cache_ahead(app::SharedState& state) {
  auto answer = std::make_shared<std::promise<Json>>();
  {
    const std::lock_guard lock(state.server_cache_mutex);
    state.server_cache_ahead = answer->get_future();
  }
  state.tasks.spawn([answer, &platform = *state.platform] {
    try {
      answer->set_value(kept_list_answer(platform));
    } catch (...) {
      answer->set_exception(std::current_exception());
    }
  });
}

std::optional<core::ServerCache> load_server_cache(const platform::Platform& platform) {
  const auto dir = platform.cache_dir();
  if (!dir) return std::nullopt;
  auto bytes = app::read_file_bytes(*dir / kServerCacheFile);
  if (!bytes) return std::nullopt;
  auto cache = core::decode_server_cache(*bytes);
  if (!cache) return std::nullopt;
  return std::move(*cache);
}

std::expected<void, std::string> save_server_cache(app::SharedState& state, const core::ServerCache& cache) {
  const auto dir = state.platform->cache_dir();
  if (!dir) return std::unexpected(std::string("No cache folder on this system"));
  std::error_code ec;
  fs::create_directories(*dir, ec);
  if (ec) return std::unexpected("Cannot create the cache folder (" + ec.message() + ")");

  const std::string text = core::encode_server_cache(cache);
  const fs::path file = *dir / kServerCacheFile;
  const fs::path temp = *dir / (std::string(kServerCacheFile) + ".tmp");
  const std::lock_guard lock(state.server_cache_mutex);
  state.server_cache_ahead.reset();  // a load from now on reads this list
  // A failed write leaves the old list and no temporary behind.
  if (auto replaced = app::replace_file(*state.platform, temp, file, text); !replaced) {
    const bool writing = replaced.error().step == app::ReplaceError::Step::write;
    return std::unexpected(std::string(writing ? "Could not write" : "Could not replace") + " the server cache (" +
                           replaced.error().cause + ")");
  }
  return {};
}

void register_server_cache(bridge::CommandTable& table) {
  table.add("load_server_cache", bridge::RunsOn::Task, {},
            [](app::SharedState& state, const bridge::Args&) -> bridge::CommandResult {
              std::optional<std::future<Json>> ahead;
              {
                const std::lock_guard lock(state.server_cache_mutex);
                ahead.swap(state.server_cache_ahead);
              }
              if (ahead) return ahead->get();
              return kept_list_answer(*state.platform);
            });
  table.add("save_server_cache", bridge::RunsOn::Task,
            {bridge::arg("servers", bridge::ArgKind::Array, &SaveServerCacheArgs::servers, read_servers)},
            [](app::SharedState& state, SaveServerCacheArgs args) {
              return save_server_cache(state, {now_ms(), std::move(args.servers)});
            });
}

}  // namespace tw::commands
