// The kept server list: `save_server_cache` writes the last full directory load into the
// launcher's cache folder ("servers.json", one copy, replaced whole through a synced sibling
// and a rename, so a crash leaves the old or the new list), and `load_server_cache` reads it
// back for the Servers screen to show before the directory answers. A missing, unreadable or
// damaged file reads as none; the next save replaces it. Reading and checking a list of
// thousands of servers takes a tenth of a second, so the runtime starts one read as the process
// starts (`read_server_cache_ahead`), and the page's first load takes that answer.
//
// Thread safety: saves are serialised by SharedState::server_cache_mutex; loads may run
// beside them (they see the old or the new file, never a half-written one).
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "bridge/command_table.hpp"
#include "tw/core/server_cache.hpp"
#include "tw/platform/platform.hpp"

namespace tw::app {
struct SharedState;
}

namespace tw::commands {

inline constexpr char kServerCacheFile[] = "servers.json";

// The kept list, or nothing when there is none or it cannot be read as a whole.
std::optional<core::ServerCache> load_server_cache(const platform::Platform& platform);

// Starts reading the kept list on a task, for the first `load_server_cache` to answer with.
void read_server_cache_ahead(app::SharedState& state);

// Replaces the kept list. Error: no cache folder, or the system's text of the failed step;
// the previous file then stays and no temporary is left behind.
std::expected<void, std::string> save_server_cache(app::SharedState& state, const core::ServerCache& cache);

}  // namespace tw::commands
