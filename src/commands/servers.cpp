#include "commands/servers.hpp"

#include "app/servers/directory_client.hpp"
#include "app/shared_state.hpp"

namespace tw::commands {

void register_servers(bridge::CommandTable& table) {
  table.add("fetch_servers", bridge::RunsOn::Task,
            {{"opts", bridge::ArgKind::Object,
              [](const Json& value) -> std::expected<void, std::string> {
                if (auto opts = app::read_server_query_opts(value); !opts) return std::unexpected(opts.error());
                return {};
              }}},
            [](app::SharedState& state, const bridge::Args& args) -> bridge::CommandResult {
              auto opts = app::read_server_query_opts(args["opts"]);
              if (!opts) return std::unexpected(opts.error());
              auto page = app::fetch_servers(state, *opts, app::real_directory_clock(state));
              if (!page) return std::unexpected(page.error());
              return core::to_json(*page);
            });
  table.add("fetch_server", bridge::RunsOn::Task, {{"id", bridge::ArgKind::String}},
            [](app::SharedState& state, const bridge::Args& args) -> bridge::CommandResult {
              auto page = app::fetch_server(state, args.string("id"), app::real_directory_clock(state));
              if (!page) return std::unexpected(page.error());
              return core::to_json(*page);
            });
}

}  // namespace tw::commands
