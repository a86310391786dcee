/*
 * Keeps one server list on disk and turns it into the JSON handed to the page. If finding, reading
 * or decoding the file fails, the load gives nothing, which is answered as a JSON null. A read
 * started early passes its answer through a future, which the next answer takes or a save drops;
 * without one, the file is read on the spot.
 */
#include "app/servers/kept_server_list.hpp"

#include <memory>
#include <system_error>

#include "app/io/file_bytes.hpp"
#include "app/io/rename_into_place.hpp"
#include "app/task_runner.hpp"
#include "tw/platform/platform.hpp"

namespace tw::app {

namespace fs = std::filesystem;

std::optional<core::ServerCache> KeptServerList::load() const {
  const auto dir = platform_.cache_dir();
  if (!dir) return std::nullopt;
  auto bytes = read_file_bytes(*dir / kServerCacheFile);
  if (!bytes) return std::nullopt;
  auto cache = core::decode_server_cache(*bytes);
  if (!cache) return std::nullopt;
  return std::move(*cache);
}

Json KeptServerList::read_answer() const {
  auto cache = load();
  if (!cache) return Json(nullptr);
  Json v = Json::object();
  v["savedAt"] = cache->savedAtMs;
  Json servers = Json::array();
  for (const auto& s : cache->servers) servers.push_back(core::to_json(s));
  v["servers"] = std::move(servers);
  return v;
}

void KeptServerList::read_ahead(TaskRunner& tasks) {
  auto answer = std::make_shared<std::promise<Json>>();
  {
    const std::lock_guard lock(mu_);
    ahead_ = answer->get_future();
  }
  // The future is stored before the task starts, so an answer requested straight afterwards waits
  // for this read. The task uses this object, which must outlive it.
  tasks.spawn([answer, this] {
    try {
      answer->set_value(read_answer());
    } catch (...) {
      answer->set_exception(std::current_exception());
    }
  });
}

Json KeptServerList::answer() {
  std::optional<std::future<Json>> ahead;
  {
    const std::lock_guard lock(mu_);
    ahead.swap(ahead_);
  }
  // Waits with the lock released, so a slow read does not block a save. The swap emptied the slot,
  // so a second call reads the file; an exception from the task is rethrown here.
  if (ahead) return ahead->get();
  return read_answer();
}

std::expected<void, std::string> KeptServerList::save(const core::ServerCache& cache) {
  const auto dir = platform_.cache_dir();
  if (!dir) return std::unexpected(std::string("No cache folder on this system"));
  std::error_code ec;
  fs::create_directories(*dir, ec);
  if (ec) return std::unexpected("Cannot create the cache folder (" + ec.message() + ")");

  // Encoding comes before the lock, which then covers only the replacement.
  const std::string text = core::encode_server_cache(cache);
  const fs::path file = *dir / kServerCacheFile;
  const fs::path temp = *dir / (std::string(kServerCacheFile) + ".tmp");
  const std::lock_guard lock(mu_);
  ahead_.reset();  // a load from now on reads this list
  // A failed write leaves the old list and no temporary behind.
  if (auto replaced = replace_file(platform_, temp, file, text); !replaced) {
    const bool writing = replaced.error().step == ReplaceError::Step::write;
    return std::unexpected(std::string(writing ? "Could not write" : "Could not replace") + " the server cache (" +
                           replaced.error().cause + ")");
  }
  return {};
}

}  // namespace tw::app
