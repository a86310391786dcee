// The portable bundle updating itself: a bundle holding the real start program and a small
// program running the real updater (tests/integration/bundle_probe) is offered a newer bundle
// signed with the real minisign, over a loopback endpoint. The newer bundle takes its place and
// its version answers after the restart; a bundle signed for another system, or a truncated
// archive, is refused and the running bundle stays byte for byte as it was.
#if defined(TW_BUNDLE_PROBE_INSTALLED)
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include "app/update/bundle_install.hpp"
#include "app/json.hpp"
#include "tw/testing/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int run(const std::string& command) { return std::system(command.c_str()); }

// Every file under `root` with its bytes (links as their targets): what "byte-identical" compares.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    if (e.is_symlink()) out[rel] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file()) out[rel] = slurp(e.path());
    else out[rel] = "<dir>";
  }
  return out;
}

// A bundle folder "twlauncher" under `parent` with `probe` as its launcher.
void make_bundle(const fs::path& parent, const std::string& probe, const std::string& version) {
  const fs::path b = parent / "twlauncher";
  fs::create_directories(b / "bin");
  fs::copy_file(TW_PORTABLE_START, b / "twlauncher");
  fs::copy_file(probe, b / "bin" / "twlauncher");
  std::ofstream(b / ".portable") << "twlauncher " << version << " linux-x86_64-portable\n";
}

class BundleUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run("command -v minisign >/dev/null && command -v zstd >/dev/null") != 0) GTEST_SKIP() << "minisign or zstd missing";
    ASSERT_EQ(run("minisign -G -W -p '" + (dir_.path() / "key.pub").string() + "' -s '" + (dir_.path() / "key.sec").string() +
                  "' >/dev/null 2>&1"),
              0);
    make_bundle(dir_.path() / "home", TW_BUNDLE_PROBE_INSTALLED, TW_APP_VERSION);
    make_bundle(dir_.path() / "release", TW_BUNDLE_PROBE_NEWER, "9.0.0");
    server_.Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mu_);
      res.set_content(endpoint_, "application/json");
    });
    server_.Get("/bundle.tar.zst", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mu_);
      res.set_content(archive_, "application/octet-stream");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  void TearDown() override {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  // Packs the newer bundle (cut to `keep` bytes when given), signs it with `comment`, and
  // serves it with an endpoint that offers it as 9.0.0.
  void offer(const std::string& comment, std::optional<size_t> keep = std::nullopt) {
    const fs::path archive = dir_.path() / "twlauncher-9.0.0-linux-x86_64.tar.zst";
    fs::remove(archive);
    ASSERT_EQ(run("tar -C '" + (dir_.path() / "release").string() + "' -cf - twlauncher | zstd -q -o '" + archive.string() + "'"), 0);
    if (keep) fs::resize_file(archive, *keep);
    fs::remove(archive.string() + ".minisig");
    ASSERT_EQ(run("minisign -S -s '" + (dir_.path() / "key.sec").string() + "' -m '" + archive.string() + "' -t '" + comment +
                  "' >/dev/null 2>&1 </dev/null"),
              0);
    const std::string bytes = slurp(archive);
    const std::string signature = slurp(archive.string() + ".minisig");
    const std::string base = "http://127.0.0.1:" + std::to_string(port_);
    const tw::Json endpoint{{"version", "9.0.0"},
                            {"platforms",
                             {{"linux-x86_64-portable", {{"url", base + "/bundle.tar.zst"}, {"signature", signature}}}}}};
    std::lock_guard lock(mu_);
    endpoint_ = endpoint.dump();
    archive_ = bytes;
  }

  // Starts the bundle's start program with "update" and waits for the report to hold `lines`.
  std::string update_and_wait(size_t lines) {
    const fs::path report = dir_.path() / "report.txt";
    const std::string start = (dir_.path() / "home" / "twlauncher" / "twlauncher").string();
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(port_) + "/latest.json";
    run("'" + start + "' update '" + endpoint + "' '" + (dir_.path() / "key.pub").string() + "' '" + report.string() + "'");
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string text = slurp(report);
      if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) return text;
      std::this_thread::sleep_for(20ms);
    }
    return slurp(report);
  }

  tw::test::TempDir dir_;
  httplib::Server server_;
  std::mutex mu_;
  std::string endpoint_, archive_;  // what the server answers, set by offer()
  std::thread thread_;
  int port_ = 0;
};

TEST_F(BundleUpdate, ASignedNewerBundleTakesThePlaceOfTheRunningOne) {
  offer("twlauncher 9.0.0 linux-x86_64-portable");
  const std::string report = update_and_wait(2);
  EXPECT_EQ(report, std::string(TW_APP_VERSION) + " installed\n9.0.0 started twlauncher\n") << report;
  EXPECT_EQ(tree(dir_.path() / "home" / "twlauncher"), tree(dir_.path() / "release" / "twlauncher"));
}

TEST_F(BundleUpdate, AForeignOrCutBundleIsRefusedAndTheRunningOneStaysAsItWas) {
  const auto before = tree(dir_.path() / "home");
  offer("twlauncher 9.0.0 linux-x86_64");  // the other Linux build's release
  std::string report = update_and_wait(1);
  EXPECT_NE(report.find(" refused: The update was refused: its signature names the build for linux-x86_64, not for this system"),
            std::string::npos)
      << report;
  EXPECT_EQ(tree(dir_.path() / "home"), before);

  fs::remove(dir_.path() / "report.txt");
  offer("twlauncher 9.0.0 linux-x86_64-portable", 300);  // signed, but not a whole archive
  report = update_and_wait(1);
  EXPECT_NE(report.find(" refused: The update was refused: Malformed archive ("), std::string::npos) << report;
  EXPECT_EQ(tree(dir_.path() / "home"), before);
}

// Archives whose entries would land outside the new bundle, each signed as a release would be:
// refused before the running bundle is touched, and nothing is left beside it.
TEST_F(BundleUpdate, AnArchiveThatWouldWriteOutsideTheBundleIsRefused) {
  const fs::path work = dir_.path() / "hostile";
  const fs::path outside = dir_.path() / "outside";
  fs::create_directories(outside);
  const fs::path release = dir_.path() / "release";
  const std::string tar = "tar -C '" + release.string() + "' ";
  struct Case {
    const char* what;
    std::string make;  // shell commands writing work/a.tar
    const char* refusal;
  };
  const Case cases[] = {
      {"a link leading outside", "ln -s ../../outside '" + (release / "twlauncher" / "up").string() + "' && " + tar +
                                     "-cf '" + (work / "a.tar").string() + "' twlauncher && rm '" +
                                     (release / "twlauncher" / "up").string() + "'",
       "leads outside the bundle"},
      {"a file written through a link", "ln -s bin '" + (release / "twlauncher" / "via").string() + "' && " + tar + "-cf '" +
                                            (work / "a.tar").string() + "' twlauncher && rm '" +
                                            (release / "twlauncher" / "via").string() + "' && printf x > '" +
                                            (work / "evil").string() + "' && tar -C '" + work.string() + "' -rf '" +
                                            (work / "a.tar").string() + "' --transform 's,^evil,twlauncher/via/evil,' evil",
       "writes through the link"},
      {"a name climbing out", tar + "-cf '" + (work / "a.tar").string() + "' twlauncher && printf x > '" +
                                  (work / "evil").string() + "' && tar -C '" + work.string() + "' -rf '" +
                                  (work / "a.tar").string() + "' --transform 's,^evil,twlauncher/../evil,' evil",
       "the archive names twlauncher/../evil"},
  };
  const auto before = tree(dir_.path() / "home");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(work);
    fs::create_directories(work);
    ASSERT_EQ(run(c.make), 0);
    const fs::path archive = work / "a.tar.zst";
    ASSERT_EQ(run("zstd -q '" + (work / "a.tar").string() + "' -o '" + archive.string() + "'"), 0);
    const auto installed = tw::app::install_bundle(archive, dir_.path() / "home" / "twlauncher");
    ASSERT_FALSE(installed);
    EXPECT_NE(installed.error().find(c.refusal), std::string::npos) << installed.error();
    EXPECT_EQ(tree(dir_.path() / "home"), before);
    EXPECT_TRUE(fs::is_empty(outside));
  }
}

}  // namespace
#endif
