// tw_write_loop: runs one of the launcher's own write paths over and over, alternating two
// complete documents, so that a test can kill it at any moment and look at what is left.
//
//   tw_write_loop config|profiles|journal|settings|cache <first> [<count>]
//
// Folders come from the environment, as for the launcher (HOME, XDG_CONFIG_HOME); the cache is
// <HOME>/Library/cache/mods, made from the addon in <HOME>/addons/Mod_<GUID>. Document numbers
// start at <first> (the cache names its snapshots "v<number>"). After the first complete write
// it prints "ready"; with <count> it stops after that many writes and prints the microseconds
// they took, else it runs until killed. Any failed write ends it with status 1.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include "app/launch/launch_journal.hpp"
#include "app/shared_state.hpp"
#include "app/library/version_cache.hpp"
#include "bridge/thread_task_runner.hpp"
#include "commands/mods.hpp"
#include "devhost/memory_secrets.hpp"
#include "documents.hpp"
#include "tw/testing/stand_ins.hpp"

namespace {

using namespace tw;
namespace fs = std::filesystem;
namespace wl = tw::test::write_loop;

void say(const std::string& line) {
  const std::string text = line + "\n";
  (void)!::write(STDOUT_FILENO, text.data(), text.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: tw_write_loop config|profiles|journal|settings|cache <first> [<count>]\n";
    return 2;
  }
  const std::string kind = argv[1];
  const long first = std::strtol(argv[2], nullptr, 10);
  const long count = argc > 3 ? std::strtol(argv[3], nullptr, 10) : -1;
  const char* home = std::getenv("HOME");
  if (!home) return 2;

  test::DropEvents events;
  bridge::ThreadTaskRunner tasks;
  // Secrets in memory: the configuration's write still runs whole, without a desktop keyring.
  app::SharedState state(std::make_unique<devhost::MemorySecretsPlatform>(platform::make_native_platform()),
                         app::make_http_client(), app::AppConfig{}, false, app::Endpoints{}, events, tasks);
  std::mutex pass_mutex;
  const fs::path addon = fs::path(home) / "addons" / (std::string("Mod_") + wl::kGuid);
  const fs::path cache = fs::path(home) / "Library" / "cache" / "mods";

  auto write = [&](long n) -> std::string {
    const int which = static_cast<int>(n % 2);
    if (kind == "config") {
      auto changed = state.config.update([&](app::AppConfig& c) { c = wl::config_document(which); });
      if (!changed) return changed.error();
      auto written = state.config.write();
      return written ? "" : written.error();
    }
    if (kind == "profiles") {
      auto written = state.profiles.write(wl::profiles_document(which));
      return written ? "" : written.error();
    }
    if (kind == "journal") {
      auto edit = state.journal.edit();
      if (!edit) return edit.error();
      edit->journal() = wl::journal_document(which);
      auto written = edit->write();
      return written ? "" : written.error();
    }
    if (kind == "settings") {
      const auto [enabled, favorite] = wl::settings_flags(which);
      auto written = commands::set_mod_user_state(state, wl::kGuid, enabled, favorite);
      return written ? "" : written.error();
    }
    if (kind == "cache") {
      app::InstalledMods mods{{wl::kGuid, {addon, addon.filename().string(), "v" + std::to_string(n)}}};
      const auto warnings = app::snapshot_installed(*state.platform, pass_mutex, mods, cache);
      return warnings.empty() ? "" : warnings.front();
    }
    return "unknown kind " + kind;
  };

  const auto start = std::chrono::steady_clock::now();
  for (long n = first; count < 0 || n < first + count; ++n) {
    if (auto error = write(n); !error.empty()) {
      std::cerr << "tw_write_loop: " << error << "\n";
      return 1;
    }
    if (n == first) say("ready");
  }
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  say(std::to_string(took.count()));
  return 0;
}
