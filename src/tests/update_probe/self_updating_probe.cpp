// A stand-in for the installed launcher in the Windows self-update test, built twice (as the
// installed version and as a newer one). It runs the real updater on its own running file and
// restarts through the real restart, as the launcher does:
//   (no arguments)                 prints the version it was built as
//   update ENDPOINT KEYFILE EVENT REPORT
//                  checks, installs over its own file, prints "<version> installed" and the
//                  names beside it, then restarts as "started EVENT REPORT"
//   started EVENT REPORT
//                  waits for the process it replaces to end, makes the updater (which removes
//                  what is left beside it), writes its version and the names beside it to the
//                  file REPORT and sets the named event EVENT
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/update/updater.hpp"
#include "self_process.hpp"
#include "tw/core/utf8.hpp"
#include "tw/platform/platform.hpp"
#include "win_util.hpp"

namespace {

namespace fs = std::filesystem;
using tw::platform::win::narrow;

std::string names_beside(const fs::path& exe) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(exe.parent_path())) names.push_back(tw::core::path_text(entry.path().filename()));
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& name : names) out += name + "\n";
  return out;
}

tw::app::UpdaterSettings settings(const fs::path& exe, std::string endpoint, std::string key) {
  return {.endpoint = std::move(endpoint),
          .public_key = std::move(key),
          .executable = exe,
          .current_version = TW_PROBE_VERSION,
          .platform = "windows-x86_64",
          .allow_loopback_http = true};
}

int fail(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  ::_setmode(::_fileno(stdout), _O_BINARY);  // "\n" as written, as the Linux probe prints it
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(narrow(argv[i]));
  if (args.empty()) {
    std::printf("%s\n", TW_PROBE_VERSION);
    return 0;
  }
  const auto platform = tw::platform::make_native_platform();
  const auto exe = platform->executable_path();
  if (!exe) return fail(exe.error());
  const auto http = tw::app::make_http_client();

  if (args[0] == "update" && args.size() == 5) {
    std::ifstream key_file(tw::core::path_from_utf8(args[2]), std::ios::binary);
    const std::string key{std::istreambuf_iterator<char>(key_file), std::istreambuf_iterator<char>()};
    tw::app::Updater updater(*http, settings(*exe, args[1], key));
    const auto offer = updater.check();
    if (!offer) return fail("check: " + offer.error());
    if (!*offer) return fail("check: nothing offered");
    if (auto installed = updater.install([](const tw::Json&) {}); !installed) return fail("install: " + installed.error());
    std::printf("%s installed\n%s", TW_PROBE_VERSION, names_beside(*exe).c_str());
    const std::vector<std::string> again{"started", args[3], args[4]};
    return fail("restart: " + tw::platform::restart_self(again).error());
  }
  if (args[0] == "started" && args.size() == 3) {
    // As the launcher's own start does (in its single-instance claim) before the updater is made.
    tw::platform::win::wait_for_replaced_process();
    tw::app::Updater updater(*http, settings(*exe, "", ""));
    const std::string report = std::string(TW_PROBE_VERSION) + "\n" + names_beside(*exe);
    if (auto written = platform->write_file_synced(tw::core::path_from_utf8(args[2]), report); !written) {
      return fail(written.error());
    }
    const tw::platform::win::Handle done(::OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]));
    return done && ::SetEvent(done.get()) ? 0 : 1;
  }
  return 2;
}
