// twlauncher-devhost: the launcher's native side behind loopback HTTP, for browser tests.
// The runtime is the window's (runtime.hpp), with the loopback server as its transport; the
// updater only when a test names a file of its own to replace. Its own arguments are flags,
// never links. SIGINT/SIGTERM stop it cleanly: event streams end, requests in progress finish,
// running tasks are waited for.
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "app/steam/game_mode.hpp"
#include "bridge/event_hub.hpp"
#include "bridge/executor.hpp"
#include "bridge/shell_script.hpp"
#include "commands/register_all.hpp"
#include "devhost/memory_secrets.hpp"
#include "devhost/options.hpp"
#include "devhost/test_routes.hpp"
#include "loopback/server.hpp"
#include "loopback/token.hpp"
#include "runtime/runtime.hpp"
#include "tw/platform/process_signals.hpp"

int main(int argc, char** argv) {
  using namespace tw;

  if (auto prepared = platform::prepare_server_process(); !prepared) {
    std::cerr << "twlauncher-devhost: " << prepared.error() << "\n";
    return 1;
  }
  const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
  const auto options = devhost::parse_options(args);
  if (!options) {
    std::cerr << "twlauncher-devhost: " << options.error() << "\n" << devhost::kUsage << "\n";
    return 2;
  }
  if (options->list_commands) {
    bridge::CommandTable table;
    commands::register_all_commands(table);
    std::cout << table.describe().dump(2) << "\n";
    return 0;
  }
  if (options->ui_dir) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*options->ui_dir / "index.html", ec)) {
      std::cerr << "twlauncher-devhost: no index.html in " << options->ui_dir->string() << "\n";
      return 2;
    }
  }
  const auto token = loopback::make_token();
  if (!token) {
    std::cerr << "twlauncher-devhost: " << token.error() << "\n";
    return 1;
  }

  std::unique_ptr<platform::Platform> native = platform::make_native_platform();
  std::function<Json()> secrets_view;
  if (options->secrets == devhost::Secrets::Memory) {
    auto memory = std::make_unique<devhost::MemorySecretsPlatform>(std::move(native));
    // Browser tests read the in-memory store back to see that a token reached it.
    secrets_view = [store = memory.get()] {
      Json all = Json::object();
      for (const auto& [name, value] : store->snapshot()) all[name] = value;
      return all;
    };
    native = std::move(memory);
  }
  // The updater only with a file of the test's own to replace; never the devhost's own file.
  std::optional<runtime::UpdateOptions> updates;
  if (options->update_target) {
    updates = runtime::UpdateOptions{.endpoint = options->endpoints.update_endpoint,
                                     .public_key = options->update_pubkey,
                                     .executable = *options->update_target,
                                     .allow_loopback_http = true};
  }
  bridge::EventHub events;
  bridge::SerialExecutor main_thread;
  runtime::Runtime launcher(runtime::prepare(std::move(native)),
                            {.endpoints = options->endpoints, .updates = std::move(updates)}, events, main_thread);

  devhost::TestRoutes test_routes(std::move(secrets_view));
  loopback::Server server(
      launcher.dispatcher(), events, main_thread,
      {.token = *token, .shell_script = bridge::shell_script({.game_mode = app::running_in_game_mode()}), .ui_dir = options->ui_dir},
      {.restart = [&test_routes] { test_routes.count_restart(); },  // counted, not performed
       .extra_routes = [&test_routes](httplib::Server& http,
                                      const loopback::Server::Authorise& authorised) { test_routes.add(http, authorised); }});
  if (auto* updater = launcher.updates()) server.set_update_host(*updater);
  const auto port = server.bind(options->port);
  if (!port) {
    std::cerr << "twlauncher-devhost: " << port.error() << "\n";
    return 1;
  }
  std::cout << "devhost listening on http://127.0.0.1:" << *port << "/?token=" << *token << std::endl;

  std::thread serving([&server] {
    if (!server.run()) std::cerr << "twlauncher-devhost: the server stopped unexpectedly\n";
  });
  platform::wait_for_termination_request();

  // Everything that may still use the shared state ends before it goes out of scope.
  server.stop();
  serving.join();
  main_thread.stop();
  launcher.join_tasks();
  return 0;
}
