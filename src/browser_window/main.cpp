// twlauncher.exe on Windows: the launcher's page in an application window of the system's
// browser, served from this process on 127.0.0.1 with the loopback server that the devhost
// uses (a fresh random token, Origin and Host checks), without the devhost's test routes,
// with the Credential Manager and the real outbound hosts.
//
// Start-up, in order: the single-instance claim (a later start hands its arguments over and
// ends; the running one emits its join links and, when no page is connected, opens the window
// again); the runtime (runtime.hpp, with the self-updater) behind the loopback server; the server on the port of the last run (the page's local storage belongs to the origin);
// the command line's join links, held until the page's event stream opens; the window. The
// process ends once the page has gone (page_watch.hpp), or on Ctrl+C / a close request.
//
// Diagnostic switch for tests: TWLAUNCHER_WINDOW_URL_FILE=<file> appends the page's address to
// that file, one line per window, instead of starting a browser.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/config/endpoints.hpp"
#include "app/steam/game_mode.hpp"
#include "bridge/event_hub.hpp"
#include "bridge/executor.hpp"
#include "bridge/link_intake.hpp"
#include "bridge/shell_script.hpp"
#include "browser_window/held_events.hpp"
#include "browser_window/page_watch.hpp"
#include "browser_window/window_port.hpp"
#include "loopback/server.hpp"
#include "loopback/token.hpp"
#include "runtime/profile_launch.hpp"
#include "runtime/runtime.hpp"
#include "tw/platform/windows/browser_window.hpp"
#include "tw/platform/platform.hpp"
#include "tw/platform/process_signals.hpp"

namespace {

constexpr char kRunFailed[] = "error while running TWLauncher";
constexpr char kUrlFileSwitch[] = "TWLAUNCHER_WINDOW_URL_FILE";
// Time for the restart's reply to reach the page before this process is replaced.
constexpr std::chrono::milliseconds kRestartDelay{300};

int run(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "twlauncher: " << e.what() << "\n" << kRunFailed << std::endl;
  } catch (...) {
    std::cerr << kRunFailed << std::endl;
  }
  return 1;
}

namespace {

// Opens the page's window: in the browser, or for tests into the switch's file.
std::expected<std::string, std::string> open_window(const std::string& url, const std::filesystem::path& profile) {
  if (auto file = tw::platform::environment_variable(kUrlFileSwitch); file && !file->empty()) {
    std::ofstream out(*file, std::ios::app);
    out << url << "\n";
    if (!out.flush()) return std::unexpected("Cannot write " + *file);
    return std::string("the test's file");
  }
  return tw::platform::open_browser_window(url, profile);
}

int run(int argc, char** argv) {
  using namespace tw;
  if (auto prepared = platform::prepare_server_process(); !prepared) {
    std::cerr << "twlauncher: " << prepared.error() << "; Ctrl+C will not end it cleanly\n";
  }
  const std::vector<std::string> args = platform::program_arguments(argc, argv);

  bridge::EventHub hub;
  browser_window::HeldEvents events(hub);
  browser_window::PageWatch watch;
  bridge::SerialExecutor main_thread;

  // Opens the window again; set once the server listens. A later start that arrives before
  // then finds the first window not opened yet, and only hands over its links.
  std::mutex opener_mu;
  std::function<void()> reopen;
  // Set once the runtime exists; a shortcut's start that comes earlier is left to the window.
  std::atomic<runtime::Runtime*> running{nullptr};
  auto claim = platform::claim_single_instance(args, [&](std::vector<std::string> later) {
    try {
      main_thread.post([&, later = std::move(later)] {
        runtime::Runtime* now_running = running.load();
        if (auto id = runtime::launch_profile_argument(later); id && now_running) {
          runtime::launch_profile(now_running->state(), *id,
                                  [&, id = *id](std::expected<void, std::string> launched) {
                                    if (launched) return;
                                    events.emit(runtime::kProfileLaunchFailedEvent,
                                                runtime::profile_launch_failure(id, launched.error()));
                                    std::lock_guard lock(opener_mu);
                                    if (reopen && !watch.connected()) reopen();
                                  });
          return;
        }
        bridge::handle_second_instance(later, [&] {
          std::lock_guard lock(opener_mu);
          if (reopen && !watch.connected()) reopen();
        }, events);
      });
    } catch (const std::exception&) {
      // Closing down: the start came too late for this instance.
    }
  });
  if (claim && claim->handed_over) return 0;
  if (!claim) std::cerr << "twlauncher: " << claim.error() << "; running without the single-instance guard\n";

  // A shortcut in Steam's library: the game starts and this process ends, unless it fails.
  const std::optional<std::string> launch_id = runtime::launch_profile_argument(args);
  std::optional<std::string> launch_error;
  if (launch_id) {
    auto launched = runtime::launch_profile_without_window(platform::make_native_platform(), *launch_id);
    if (launched) {
      if (claim) claim->guard.reset();
      std::fflush(nullptr);
      std::_Exit(0);
    }
    launch_error = launched.error();
    std::cerr << "twlauncher: " << *launch_error << "\n";
  }

  const auto token = loopback::make_token();
  if (!token) {
    std::cerr << "twlauncher: " << token.error() << "\n" << kRunFailed << std::endl;
    return 1;
  }

  runtime::Runtime launcher(runtime::prepare(platform::make_native_platform()),
                            {.endpoints = app::with_environment_overrides({}, platform::environment_variable),
                             .updates = runtime::UpdateOptions{.endpoint = TW_UPDATE_ENDPOINT,
                                                               .public_key = TW_UPDATE_PUBKEY}},
                            events, main_thread);
  const std::optional<std::filesystem::path> data_dir = launcher.state().platform->config_dir();
  running = &launcher;

  loopback::Server server(
      launcher.dispatcher(), hub, main_thread,
      {.token = *token,
       .shell_script = bridge::shell_script(
           {.transport = bridge::loopback_transport({.host_name = "launcher", .browser_window = true}),
            .game_mode = app::running_in_game_mode()}),
       .ui_dir = std::nullopt,
       // A closed window's stream is noticed at the next write: soon, so that a later start
       // does not take the closed window for an open one.
       .keep_alive = std::chrono::seconds(2),
       .socket_options = [](socket_t socket) { platform::use_address_exclusively(static_cast<std::uintptr_t>(socket)); },
       .entry_codes = true},
      {.restart =
           [] {
             std::thread([] {
               std::this_thread::sleep_for(kRestartDelay);
               // The new start opens its own window; the page asked with no link to repeat.
               auto restarted = platform::restart_self();
               std::cerr << "twlauncher: " << restarted.error() << "\n";
             }).detach();
           },
       .open_external = [](const std::string& url) { return platform::open_in_default_browser(url); },
       .pick_folder = [](const std::string& title) { return platform::pick_folder_dialog(title); },
       .streams_changed =
           [&](int open) {
             watch.streams_changed(open);
             if (open > 0) events.stream_opened();
           }});
  if (auto* updates = launcher.updates()) server.set_update_host(*updates);

  const std::filesystem::path port_file = data_dir ? *data_dir / "window-port" : std::filesystem::path();
  const int last_port = data_dir ? browser_window::remembered_port(port_file).value_or(0) : 0;
  std::expected<int, std::string> port = std::unexpected(std::string());
  if (last_port != 0) port = server.bind(last_port);
  if (!port) port = server.bind(0);  // taken by another program meanwhile: any free port
  if (!port) {
    std::cerr << "twlauncher: " << port.error() << "\n" << kRunFailed << std::endl;
    return 1;
  }
  if (data_dir && *port != last_port) browser_window::remember_port(port_file, *port);
  const std::string base = "http://127.0.0.1:" + std::to_string(*port) + "/";
  // Neither the token nor a window's one-time code is printed.
  std::cout << "TWLauncher is serving its page on " << base << std::endl;

  std::thread serving([&server] {
    if (!server.run()) std::cerr << "twlauncher: the server stopped unexpectedly\n";
  });
  if (launch_error) events.emit(runtime::kProfileLaunchFailedEvent, runtime::profile_launch_failure(*launch_id, *launch_error));
  bridge::intake_links(args, events);

  // The browser keeps this window's profile beside the launcher's data.
  const std::filesystem::path profile =
      data_dir ? *data_dir / "BrowserWindow" : std::filesystem::temp_directory_path() / "TWLauncher-BrowserWindow";
  // Each window gets a code of its own, good once: an address left in a browser's history (the
  // default browser's, when neither Edge nor Chrome is found) opens nothing later.
  auto show = [&watch, &server, base, profile] {
    auto code = server.issue_entry_code();
    if (!code) {
      std::cerr << "twlauncher: cannot open the window (" << code.error() << ")\n";
      return;
    }
    watch.window_opened();
    auto opened = open_window(base + "?code=" + *code, profile);
    if (!opened) std::cerr << "twlauncher: cannot open the window (" << opened.error() << ")\n";
  };
  if (auto watching = platform::on_close_request([&watch] { watch.stop(); }); !watching) {
    std::cerr << "twlauncher: " << watching.error() << "\n";
  }
  {
    std::lock_guard lock(opener_mu);
    reopen = show;
  }
  show();

  std::thread terminate_on_request([&watch] {
    platform::wait_for_termination_request();
    watch.stop();
  });
  terminate_on_request.detach();
  if (watch.wait_until_gone()) {
    std::cout << "TWLauncher: the window has closed" << std::endl;
  } else {
    std::cout << "TWLauncher: asked to close" << std::endl;
  }

  // Everything that may still use the shared state ends before it goes out of scope; tasks
  // still running end with the process, as they do when the Linux window closes.
  server.stop();
  serving.join();
  main_thread.stop();
  if (claim) claim->guard.reset();  // later starts open a window of their own from now on
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace
