// export_diag_bundle, read back with the independent `unzip` tool (Info-ZIP).
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <iostream>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/diagnostics/bundle_texts.hpp"
#include "app/diagnostics/diag_bundle.hpp"
#include "app/shared_state.hpp"
#include "app/diagnostics/zip_writer.hpp"
#include "config_test_support.hpp"
#include "diag_fixture.hpp"

using namespace tw;
using test::DiagWorld;
namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

constexpr char kToken[] = "bm-7f3a9c-very-private-token";

// 2025-01-31 21:05:09 UTC.
const system_clock::time_point kNow = sys_days{2025y / January / 31} + 21h + 5min + 9s;

app::AppConfig config_with_token() {
  app::AppConfig c = tw::testing::full_config();
  c.battlemetricsToken = kToken;
  return c;
}

// Five sessions over three days, so the three newest are not simply the first three made.
void five_sessions(const DiagWorld& w) {
  for (const char* s : {"logs_2025-01-30_10-00-00", "logs_2025-01-31_09-00-00", "logs_2025-01-31_21-05-09",
                        "logs_2025-01-29_23-59-59", "logs_2025-02-01_07-30-00"}) {
    w.put(s, "console.log", std::string("console of ") + s + "\n");
  }
}

// HOME set for one test, then put back.
struct ScopedHome {
  std::optional<std::string> old;
  explicit ScopedHome(const std::string& home) {
    if (const char* v = std::getenv("HOME")) old = v;
    ::setenv("HOME", home.c_str(), 1);
  }
  ~ScopedHome() {
    if (old) ::setenv("HOME", old->c_str(), 1);
    else ::unsetenv("HOME");
  }
};

}  // namespace

TEST(DiagBundle, PacksConfigAndTheThreeNewestSessions) {
  DiagWorld w(config_with_token());
  five_sessions(w);
  // The newest session: a binary file, an empty crash log, a subfolder and a link, none of
  // which may change what is packed beyond the two regular files.
  const std::string binary("\x00\xFF\x01 dump \r\n\x7F", 12);
  w.put("logs_2025-02-01_07-30-00", "crash.dmp", binary);
  w.put("logs_2025-02-01_07-30-00", "crash.log", "");
  w.put("logs_2025-02-01_07-30-00", "screenshots/shot.txt", "not packed");
  test::write_file(w.tmp.path() / "outside.txt", "private file elsewhere");
  fs::create_symlink(w.tmp.path() / "outside.txt", w.logs / "logs_2025-02-01_07-30-00" / "linked.log");

  const auto path = app::export_diag_bundle(*w.state, kNow);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, w.downloads / "TWLauncher-diagnostics-20250131-210509.zip");

  EXPECT_EQ(test::zip_names(*path), (std::vector<std::string>{
                                        "config.json",
                                        "logs_2025-02-01_07-30-00/console.log",
                                        "logs_2025-02-01_07-30-00/crash.dmp",
                                        "logs_2025-02-01_07-30-00/crash.log",
                                        "logs_2025-01-31_21-05-09/console.log",
                                        "logs_2025-01-31_09-00-00/console.log",
                                    }));
  EXPECT_EQ(test::zip_entry(*path, "logs_2025-02-01_07-30-00/crash.dmp"), binary);
  EXPECT_EQ(test::zip_entry(*path, "logs_2025-01-31_09-00-00/console.log"),
            "console of logs_2025-01-31_09-00-00\n");

  // Every entry: DEFLATE at the normal level ("defN"), Unix mode 0644, dated 1980-01-01 00:00:00.
  const auto listing = test::run_tool("unzip", {"-Z", "-l", "-T", path->string()});
  size_t entries = 0;
  for (size_t at = listing.out.find("-rw-r--r--"); at != std::string::npos;
       at = listing.out.find("-rw-r--r--", at + 1)) {
    const std::string line = listing.out.substr(at, listing.out.find('\n', at) - at);
    EXPECT_NE(line.find(" unx "), std::string::npos) << line;
    EXPECT_NE(line.find(" defN 19800101.000000 "), std::string::npos) << line;
    ++entries;
  }
  EXPECT_EQ(entries, 6u) << listing.out;
  EXPECT_EQ(test::run_tool("unzip", {"-tq", path->string()}).exit_code, 0) << "CRCs and structure check out";

  // The configuration as the file lays it out, with the token blanked; its text nowhere.
  const std::string config = test::zip_entry(*path, "config.json");
  app::AppConfig expected = config_with_token();
  expected.battlemetricsToken = "<redacted>";
  EXPECT_EQ(config, app::to_json(expected).dump(2) + "\n");
  EXPECT_EQ(test::read_file(*path).find(kToken), std::string::npos) << "raw archive bytes";
  EXPECT_EQ(test::run_tool("unzip", {"-p", path->string()}).out.find(kToken), std::string::npos)
      << "every inflated entry";
  EXPECT_EQ(w.state->config.snapshot().battlemetricsToken, kToken) << "the in-memory record is untouched";
}

// A session folder that links outside and a crash log that is a link bring nothing from
// outside into the bundle; the home folder reads "~" in the configuration and the logs.
TEST(DiagBundle, FollowsNoLinksAndWritesTheHomeFolderAsTilde) {
  const fs::path home = fs::path("/tmp") / ("tw-home-" + std::to_string(::getpid())) / "alice";
  ScopedHome scoped(home.string());
  app::AppConfig config = config_with_token();
  config.libraryDir = (home / "Mods").string();
  DiagWorld w(config);
  const fs::path outside = w.tmp.path() / "outside";
  test::write_file(outside / "secret.log", "private file elsewhere\n");
  // The newest session is a link to a folder outside; the next one holds a linked crash log.
  fs::create_directories(w.logs);
  fs::create_directory_symlink(outside, w.logs / "logs_2025-02-02_08-00-00");
  w.put("logs_2025-02-01_07-30-00", "console.log",
        "Addons from " + (home / "Mods").string() + "/addons\nother user: " + home.string() + "x/keep\n");
  fs::create_symlink(outside / "secret.log", w.logs / "logs_2025-02-01_07-30-00" / "crash.log");

  const auto path = app::export_diag_bundle(*w.state, kNow);
  ASSERT_TRUE(path) << path.error();
  const auto listing = test::run_tool("unzip", {"-l", path->string()});
  EXPECT_EQ(listing.exit_code, 0);
  EXPECT_EQ(listing.out.find("2025-02-02"), std::string::npos) << listing.out;
  EXPECT_EQ(listing.out.find("crash.log"), std::string::npos) << listing.out;
  EXPECT_EQ(test::zip_names(*path),
            (std::vector<std::string>{"config.json", "logs_2025-02-01_07-30-00/console.log"}));
  const std::string all = test::run_tool("unzip", {"-p", path->string()}).out;
  EXPECT_EQ(all.find("private file elsewhere"), std::string::npos);
  EXPECT_EQ(test::zip_entry(*path, "logs_2025-02-01_07-30-00/console.log"),
            "Addons from ~/Mods/addons\nother user: " + home.string() + "x/keep\n");
  EXPECT_EQ(Json::parse(test::zip_entry(*path, "config.json"))["libraryDir"], "~/Mods");
  EXPECT_EQ(all.find(home.string() + "/"), std::string::npos);
}

// Each log goes in with at most its last 8 MiB, and the summary says which were cut.
TEST(DiagBundle, LogsAreCutToTheirLastEightMebibytes) {
  DiagWorld w;
  std::string big(app::kBundledLogBytes + 100, 'a');
  big.replace(0, 5, "HEAD\n");
  big.replace(big.size() - 5, 5, "TAIL\n");
  w.put("logs_2025-02-01_07-30-00", "console.log", big);
  w.put("logs_2025-02-01_07-30-00", "error.log", "small\n");
  const auto path = app::export_diag_bundle(*w.state, kNow);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(test::zip_names(*path),
            (std::vector<std::string>{"config.json", "logs_2025-02-01_07-30-00/console.log",
                                      "logs_2025-02-01_07-30-00/error.log", "summary.txt"}));
  EXPECT_EQ(test::zip_entry(*path, "logs_2025-02-01_07-30-00/console.log"), big.substr(100));
  EXPECT_EQ(test::zip_entry(*path, "summary.txt"),
            "Logs larger than 8 MiB are cut to their end:\nlogs_2025-02-01_07-30-00/console.log: the last 8388608 of "
            "8388708 bytes\n");
}

TEST(DiagBundle, HomeFolderAsTilde) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/home/al", "/home/al/x and \"/home/al\" and /home/al", "~/x and \"~\" and ~"},
      {"/home/al/", "cd /home/al/Mods", "cd ~/Mods"},
      {"/home/al", "/home/alice /home/al.old /home/al-2", "/home/alice /home/al.old /home/al-2"},
      // The compatibility layer's spellings, a file URL, a path right after "/".
      {"/home/al", "Z:\\home\\al\\Documents z:\\HOME\\AL Z:/home/al/x", "~\\Documents ~ ~/x"},
      {"/home/al", "file:///home/al/log.txt and //home/al", "file://~/log.txt and /~"},
      {"/home/al", "XZ:\\home\\al", "XZ:~"},
      // The account name inside another home or users folder; anywhere else it stays.
      {"/home/al", "/var/home/al/y C:\\users\\AL\\x /x/Home/al", "/var/home/<user>/y C:\\users\\<user>\\x /x/Home/<user>"},
      {"/home/al", "al said: /mnt/al /alpha /homes/al /home/al.txt", "al said: /mnt/al /alpha /homes/al /home/al.txt"},
      {"/root", "/root/.steam/root/steam.sh", "~/.steam/root/steam.sh"},
      {"C:\\Users\\al", "C:\\Users\\al\\Documents c:/users/AL/x", "~\\Documents ~/x"},
      {"/", "/etc /home", "/etc /home"},
      {"", "text", "text"},
  };
  for (const auto& [home, text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(app::tilde_home(text, home), expected);
  }
}

TEST(DiagBundle, WithoutSessionsOrDocumentsOnlyTheConfigGoesIn) {
  for (const bool documents : {true, false}) {
    DiagWorld w;
    if (!documents) w.platform->documents.reset();
    const auto path = app::export_diag_bundle(*w.state, kNow);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(test::zip_names(*path), std::vector<std::string>{"config.json"});
    // An absent token stays null, exactly as in the configuration file.
    EXPECT_EQ(test::zip_entry(*path, "config.json"), tw::testing::kDefaultsText);
  }
}

TEST(DiagBundle, DestinationIsDownloadsElseDesktop) {
  struct Case {
    const char* what;
    bool downloads_known, downloads_exists, desktop_known;
    const char* expected;  // "downloads", "desktop", or nullptr for the error
  } cases[] = {
      {"both", true, true, true, "downloads"},
      {"no Downloads folder on the system", false, false, true, "desktop"},
      {"a Downloads folder that was never made", true, false, true, "desktop"},
      {"neither", false, false, false, nullptr},
  };
  for (const auto& c : cases) {
    DiagWorld w;
    if (!c.downloads_known) w.platform->downloads.reset();
    if (!c.downloads_exists) fs::remove(w.downloads);
    if (!c.desktop_known) w.platform->desktop.reset();
    const auto path = app::export_diag_bundle(*w.state, kNow);
    if (!c.expected) {
      EXPECT_EQ(path.error(), "No Downloads or Desktop folder found.") << c.what;
      continue;
    }
    ASSERT_TRUE(path) << c.what << ": " << path.error();
    const fs::path folder = std::string(c.expected) == "downloads" ? w.downloads : w.desktop;
    EXPECT_EQ(path->parent_path(), folder) << c.what;
    EXPECT_TRUE(fs::is_regular_file(*path)) << c.what;
  }
}

TEST(DiagBundle, FileNameIsTheLocalTimeAndASecondExportReplacesTheFirst) {
  DiagWorld w;
  w.platform->utc_offset = hours(3);  // 21:05:09 UTC is 00:05:09 the next day here
  w.put("logs_2025-01-31_21-05-09", "console.log", "first\n");
  const auto first = app::export_diag_bundle(*w.state, kNow);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->filename(), "TWLauncher-diagnostics-20250201-000509.zip");

  // Same second, one more session: the same name, written anew rather than added to.
  w.put("logs_2025-02-01_00-00-00", "console.log", "second\n");
  const auto second = app::export_diag_bundle(*w.state, kNow + milliseconds(900));
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(test::zip_names(*second),
            (std::vector<std::string>{"config.json", "logs_2025-02-01_00-00-00/console.log",
                                      "logs_2025-01-31_21-05-09/console.log"}));
  std::vector<fs::path> in_folder;
  for (const auto& e : fs::directory_iterator(w.downloads)) in_folder.push_back(e.path());
  EXPECT_EQ(in_folder, std::vector<fs::path>{*first}) << "no temporary file is left behind";
}

TEST(DiagBundle, CreateAndFinishFailuresAreReported) {
  DiagWorld w;
  // A folder where the bundle file should go: the file cannot be created.
  fs::create_directories(w.downloads / "TWLauncher-diagnostics-20250131-210509.zip");
  const auto blocked = app::export_diag_bundle(*w.state, kNow);
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("Cannot create bundle file (")) << blocked.error();
  EXPECT_TRUE(blocked.error().ends_with(")")) << blocked.error();

  // The writer reports a folder that vanished before the archive was finished.
  const fs::path gone = w.tmp.path() / "gone";
  fs::create_directories(gone);
  auto zip = app::ZipWriter::create(gone / "a.zip");
  ASSERT_TRUE(zip) << zip.error();
  ASSERT_TRUE(zip->add("a.txt", "text"));
  fs::remove_all(gone);
  const auto finished = zip->finish();
  ASSERT_FALSE(finished);
  EXPECT_FALSE(finished.error().empty());
}

TEST(DiagBundle, CommandReturnsThePathOfTheWrittenFile) {
  DiagWorld w;
  for (const char* name : {"get_log_sessions", "get_crash_summary", "export_diag_bundle"}) {
    ASSERT_NE(w.table.find(name), nullptr) << name;
    EXPECT_EQ(w.table.find(name)->runs_on, std::string_view(name) == "get_log_sessions" ? bridge::RunsOn::MainThread
                                                                                          : bridge::RunsOn::Task)
        << name;
  }
  // A localised Downloads folder: the path reaches libzip and the page as UTF-8.
  const fs::path downloads = w.tmp.path() / "T\xC3\xA9l\xC3\xA9" "chargements";
  fs::create_directories(downloads);
  w.platform->downloads = downloads;
  const auto result = w.call("export_diag_bundle");
  ASSERT_TRUE(result) << result.error();
  ASSERT_TRUE(result->is_string()) << result->dump();
  const fs::path path(result->get<std::string>());
  EXPECT_EQ(path.parent_path(), downloads);
  EXPECT_TRUE(path.filename().string().starts_with("TWLauncher-diagnostics-")) << path;
  EXPECT_EQ(test::zip_names(path), std::vector<std::string>{"config.json"});
}

// The look at a file and its opening are one step: a thread that keeps swapping a log for a
// link to a file outside (each swap one atomic rename) never gets that file into a bundle.
TEST(DiagBundle, ALogSwappedForALinkDuringExportsIsNeverFollowed) {
  DiagWorld w;
  const std::string session = "logs_2025-02-01_07-30-00";
  const fs::path dir = w.logs / session;
  w.put(session, "console.log", "public console\n");
  w.put(session, "error.log", "public error\n");
  test::write_file(w.tmp.path() / "outside" / "secret.txt", "SECRET-FROM-OUTSIDE\n");

  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    std::error_code ec;
    while (!stop) {
      fs::create_symlink(w.tmp.path() / "outside" / "secret.txt", dir / ".swap-link", ec);
      fs::rename(dir / ".swap-link", dir / "console.log", ec);
      test::write_file(dir / ".swap-file", "public console\n");
      fs::rename(dir / ".swap-file", dir / "console.log", ec);
    }
  });
  int leaked = 0, with_console = 0;
  for (int i = 0; i < 200; ++i) {
    const auto path = app::export_diag_bundle(*w.state, kNow + seconds(i));
    ASSERT_TRUE(path) << path.error();
    const std::string all = test::run_tool("unzip", {"-p", path->string()}).out;
    if (all.find("SECRET-FROM-OUTSIDE") != std::string::npos) ++leaked;
    if (all.find("public console") != std::string::npos) ++with_console;
    fs::remove(*path);
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(leaked, 0) << "bundles out of 200 held the file outside the logs folder";
  // The swaps really raced the exports: some bundles caught the plain file, some the link.
  EXPECT_GT(with_console, 0);
  std::cout << "[ MEASURED ] 200 exports under swapping: " << with_console << " held the plain console log, "
            << leaked << " the outside file\n";
}
