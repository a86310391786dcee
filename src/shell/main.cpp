// twlauncher: the launcher's window. Start-up, in order: the web engine's settings that only
// the environment carries (engine_environment.hpp); the single-instance check (a later
// start hands its arguments to the running window and ends, without touching the display);
// then, at the same time, the window (which starts loading the embedded page at once) on the
// main thread and, on a helper thread, the runtime's reads (runtime.hpp), which need no display;
// then, before the event loop can serve the page a single command, the runtime with the page
// channel as its transport, and the command line's join links; then the loop.
// Closing the window ends the process; nothing is saved at exit (every change was written when
// it was made), and tasks still running end with it.
#include <gtk/gtk.h>
#include <glib-unix.h>

#include <csignal>
#include <future>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/config/endpoints.hpp"
#include "app/steam/game_mode.hpp"
#include "bridge/link_intake.hpp"
#include "bridge/page_channel.hpp"
#include "bridge/shell_script.hpp"
#include "runtime/profile_launch.hpp"
#include "runtime/runtime.hpp"
#include "shell/engine_environment.hpp"
#include "shell/main_loop.hpp"
#include "shell/main_window.hpp"
#include "shell/shell_host.hpp"
#include "shell/trace.hpp"
#include "tw/platform/platform.hpp"

namespace {

constexpr char kRunFailed[] = "error while running TWLauncher";

gboolean close_on_signal(gpointer window) {
  static_cast<tw::shell::MainWindow*>(window)->control(tw::bridge::WindowAction::Close);
  return G_SOURCE_CONTINUE;
}

// Everything after the process starts; main turns a failure into the program's message.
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

// The portable bundle in the desktop's applications menu, from the command line (no window).
int change_menu_entry(bool install) {
  const auto platform = tw::platform::make_native_platform();
  const auto bundle = platform->portable_bundle();
  if (!bundle) {
    std::cerr << "twlauncher: menu entries are for the portable bundle; an installed package has its own\n";
    return 2;
  }
  const auto done = install ? platform->install_menu_entry(*bundle) : platform->remove_menu_entry();
  if (!done) {
    std::cerr << "twlauncher: cannot change the applications menu (" << done.error() << ")\n";
    return 1;
  }
  std::cout << (install ? "TWLauncher is in the applications menu.\n" : "TWLauncher is out of the applications menu.\n");
  return 0;
}

int run(int argc, char** argv) {
  using namespace tw;
  const shell::Trace trace = shell::Trace::from_environment();
  trace.moment("main");
  // Changes the environment, so before any thread starts.
  shell::EngineEnvironment engine = shell::prepare_engine_environment();
  const std::vector<std::string> args(argv, argv + argc);
  if (args.size() == 2 && (args[1] == "--install-desktop-entry" || args[1] == "--remove-desktop-entry")) {
    return change_menu_entry(args[1] == "--install-desktop-entry");
  }

  // A later start's arguments arrive on the guard's thread; they are handled on the main loop,
  // which runs only once everything below exists.
  std::function<void(std::vector<std::string>)> second_start;
  auto claim = platform::claim_single_instance(args, [&second_start](std::vector<std::string> later) {
    shell::run_on_main([&second_start, later = std::move(later)] {
      if (second_start) second_start(later);
    });
  });
  if (claim && claim->handed_over) return 0;
  if (!claim) std::cerr << "twlauncher: " << claim.error() << "; running without the single-instance guard\n";

  // A shortcut in Steam's library: the game starts and this process ends, unless it fails.
  const std::optional<std::string> launch_id = runtime::launch_profile_argument(args);
  std::optional<std::string> launch_error;
  if (launch_id) {
    auto launched = runtime::launch_profile_without_window(platform::make_native_platform(), *launch_id);
    trace.moment("profile-launched");
    if (launched) {
      if (claim) claim->guard.reset();
      std::fflush(nullptr);
      std::_Exit(0);
    }
    launch_error = launched.error();
    std::cerr << "twlauncher: " << *launch_error << "\n";
  }

  // Reading the configuration (the token lives in the desktop's secret store) and the Steam
  // files takes as long as setting up the display; both happen at once. Without a thread to
  // spare, the work runs where it is asked for.
  auto preparing = std::async(std::launch::async | std::launch::deferred,
                              [] { return runtime::prepare(platform::make_native_platform()); });

  g_set_prgname("twlauncher");  // names the web view's data folders whatever the file is called
  g_set_application_name("TWLauncher");
  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "twlauncher: cannot open the display\n" << kRunFailed << std::endl;
    return 1;
  }
  trace.moment("display-open");

  shell::MainWindow window({.shell_script = bridge::shell_script({.transport = bridge::window_transport(), .game_mode = app::running_in_game_mode()}),
                            .traces = {.page_text = trace.page_text, .input = trace.input, .pad = trace.pad,
                                       .startup = trace.startup},
                            .start_screen = trace.start_screen,
                            .launcher_only_variables = std::move(engine.set_here)});
  shell::ShellHost host(window);
  shell::MainLoopExecutor main_thread;
  runtime::Runtime* launcher = nullptr;  // set once the reads are done, before the loop runs
  bridge::PageChannel channel(
      [&launcher](std::string_view command, const Json& call_args,
                  std::function<void(bridge::CommandResult)> reply) {
        launcher->dispatcher().invoke(command, call_args, std::move(reply));
      },
      host);
  bool page_ready = false;
  channel.on_invoke([&trace, &page_ready](std::string_view command) {
    if (!page_ready && command == "get_app_state") {
      page_ready = true;
      trace.moment("page-ready");
    }
  });
  window.on_message([&channel](std::string_view message, bridge::PageReply reply) {
    channel.receive(message, std::move(reply));
  });
  window.on_page_changed([&channel] { channel.page_changed(); });
  window.load();  // the web processes start while the rest is put together
  trace.moment("page-loading");

  runtime::Runtime running(preparing.get(),
                           {.endpoints = app::with_environment_overrides({}, platform::environment_variable),
                            .updates = runtime::UpdateOptions{.endpoint = TW_UPDATE_ENDPOINT,
                                                              .public_key = TW_UPDATE_PUBKEY}},
                           channel, main_thread);
  launcher = &running;
  trace.moment("runtime-ready");
  if (auto* updates = running.updates()) channel.set_update_host(*updates);

  second_start = [&window, &channel, &trace, &running](const std::vector<std::string>& later) {
    if (trace.startup) shell::Trace::line("second-start", std::to_string(later.size()));
    // A shortcut started while the window is open: launched here; the window shows only a failure.
    if (auto id = runtime::launch_profile_argument(later)) {
      runtime::launch_profile(running.state(), *id,
                              [&window, &channel, id = *id](std::expected<void, std::string> launched) {
                                if (launched) return;
                                shell::run_on_main([&window, &channel, id, message = launched.error()] {
                                  window.present();
                                  channel.emit(runtime::kProfileLaunchFailedEvent,
                                               runtime::profile_launch_failure(id, message));
                                });
                              });
      return;
    }
    bridge::handle_second_instance(later, [&window] { window.present(); }, channel);
  };
  // Held by the channel until the page listens for them.
  if (launch_error) channel.emit(runtime::kProfileLaunchFailedEvent, runtime::profile_launch_failure(*launch_id, *launch_error));
  bridge::intake_links(args, channel);

  g_unix_signal_add(SIGTERM, close_on_signal, &window);
  g_unix_signal_add(SIGINT, close_on_signal, &window);
  window.show();
  trace.moment("window-shown");
  gtk_main();

  main_thread.stop();
  if (claim) claim->guard.reset();  // later starts open a window of their own from now on
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace
