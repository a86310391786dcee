#include "commands/servers.hpp"

#include "app/servers/directory_client.hpp"
#include "app/shared_state.hpp"

namespace tw::commands {

void register_servers(bridge::CommandTable& table) {
  using bridge::arg;
  using bridge::ArgKind;
  table.add("fetch_servers", bridge::RunsOn::Task,
            {arg("opts", ArgKind::Object, &FetchServersArgs::opts, app::read_server_query_opts)},
            [](app::SharedState& state, const FetchServersArgs& args) {
              return app::fetch_servers(state, args.opts, app::real_directory_clock(state));
            });
  table.add("fetch_server", bridge::RunsOn::Task, {arg("id", ArgKind::String, &FetchServerArgs::id)},
            [](app::SharedState& state, const FetchServerArgs& args) {
              return app::fetch_server(state, args.id, app::real_directory_clock(state));
            });
}

}  // namespace tw::commands
