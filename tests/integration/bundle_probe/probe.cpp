// A stand-in for the launcher inside a portable bundle, built twice (as the installed version
// and as a newer one), for the bundle update test. Started through the bundle's real start
// program, it runs the real updater on its own bundle and restarts through the real restart:
//   update ENDPOINT KEYFILE REPORT   checks and installs; appends "<version> installed" to
//                                    REPORT and restarts as "started REPORT"; on a failure
//                                    appends "<version> refused: <error>" and exits 1
//   started REPORT                   makes the updater (which removes what the update left
//                                    beside the bundle) and appends "<version> started" and the
//                                    names beside the bundle
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/http/http_client.hpp"
#include "app/update/updater.hpp"
#include "tw/core/utf8.hpp"
#include "tw/platform/platform.hpp"

namespace {

namespace fs = std::filesystem;

void append(const std::string& report, const std::string& text) {
  std::ofstream(report, std::ios::app) << text << "\n";
}

std::string names_beside(const fs::path& bundle) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(bundle.parent_path())) names.push_back(tw::core::path_text(entry.path().filename()));
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& name : names) out += " " + name;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto platform = tw::platform::make_native_platform();
  const auto bundle = platform->portable_bundle();
  if (!bundle || args.size() < 2) return 2;
  const auto http = tw::app::make_http_client();
  const auto settings = [&](std::string endpoint, std::string key) {
    return tw::app::UpdaterSettings{.endpoint = std::move(endpoint),
                                    .public_key = std::move(key),
                                    .executable = bundle->parent_path() / "unused",
                                    .bundle = *bundle,
                                    .current_version = TW_PROBE_VERSION,
                                    .platform = "linux-x86_64-portable",
                                    .allow_loopback_http = true};
  };
  const std::string version = TW_PROBE_VERSION;
  if (args[0] == "update" && args.size() == 4) {
    const std::string& report = args[3];
    std::ifstream key_file(args[2], std::ios::binary);
    const std::string key{std::istreambuf_iterator<char>(key_file), std::istreambuf_iterator<char>()};
    tw::app::Updater updater(*http, settings(args[1], key));
    const auto offer = updater.check();
    if (!offer || !*offer) {
      append(report, version + " refused: " + (offer ? std::string("nothing offered") : offer.error()));
      return 1;
    }
    if (auto installed = updater.install([](const tw::Json&) {}); !installed) {
      append(report, version + " refused: " + installed.error());
      return 1;
    }
    append(report, version + " installed");
    const std::vector<std::string> again{"started", report};
    append(report, version + " restart failed: " + tw::platform::restart_self(again).error());
    return 1;
  }
  if (args[0] == "started" && args.size() == 2) {
    tw::app::Updater updater(*http, settings("", ""));
    append(args[1], version + " started" + names_beside(*bundle));
    return 0;
  }
  return 2;
}
