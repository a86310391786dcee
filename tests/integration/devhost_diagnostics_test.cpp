// Diagnostics end to end: the real devhost in a fixture home where the game's Documents live in
// a Proton prefix of a second Steam library; log sessions, a crash summary and a bundle read
// back with `unzip`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "devhost_process.hpp"

namespace fs = std::filesystem;
using tw::Json;
using tw::testing::DevhostProcess;
using tw::testing::put;

namespace {

constexpr char kToken[] = "e2e-token-5d1c0ffee";
// The separator line and the padding are deliberate: the summary is expected to give "Access
// violation" alone.
constexpr std::string_view kCrash = "=====\n  Access violation  \n";
constexpr std::string_view kError = "addon 59727DAE\n\nfile CORRUPT\n";
constexpr std::string_view kConsole = "loading\nout of memory\n";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path game_logs(const fs::path& home) {
  return home / "games" / "steamapps" / "compatdata" / "1874880" / "pfx" / "drive_c" / "users" / "steamuser" /
         "Documents" / "My Games" / "ArmaReforger" / "logs";
}

// Fills a fixture home before the tests look at it. The sessions are written oldest first, so a
// newest-first answer cannot come from creation order. Only the session of 21:05:09 has a crash
// log.
void steam_with_four_sessions(const fs::path& home) {
  const fs::path steam = home / ".local" / "share" / "Steam";
  put(steam / "steam.sh", "#!/bin/sh\n");
  // Library "0" is the Steam folder itself and "1" is <home>/games. The game's prefix exists only
  // under the second, so the logs are found only if this list is followed.
  put(steam / "steamapps" / "libraryfolders.vdf",
      "\"libraryfolders\" { \"0\" { \"path\" \"" + steam.string() + "\" } \"1\" { \"path\" \"" +
          (home / "games").string() + "\" } }");
  fs::create_directories(home / "games" / "steamapps" / "compatdata" / "1874880" / "pfx" / "drive_c" / "users" /
                         "steamuser" / "Documents");
  const fs::path logs = game_logs(home);
  put(logs / "logs_2025-01-30_18-00-00" / "console.log", "oldest\n");
  put(logs / "logs_2025-01-31_09-15-00" / "console.log", "morning\n");
  put(logs / "logs_2025-01-31_21-05-09" / "crash.log", std::string(kCrash));
  put(logs / "logs_2025-01-31_21-05-09" / "error.log", std::string(kError));
  put(logs / "logs_2025-01-31_21-05-09" / "console.log", std::string(kConsole));
  put(logs / "logs_2025-02-01_07-00-00" / "console.log", "newest\n");
  fs::create_directories(home / "Downloads");
}

// Runs a shell command and returns what it printed.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    // Appending by the count read, not as a C string, keeps NUL bytes, which matters when binary
    // or sparse entries are unpacked through here.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// "TWLauncher-diagnostics-" + 8 digits + "-" + 6 digits + ".zip".
bool is_bundle_name(const std::string& name) {
  constexpr std::string_view kLead = "TWLauncher-diagnostics-";
  // The length is checked first, so the 15 characters taken below are all there: 8 digits, a dash
  // and 6 digits, followed by the 4 of ".zip".
  if (name.size() != kLead.size() + 15 + 4 || !name.starts_with(kLead) || !name.ends_with(".zip")) return false;
  const std::string stamp = name.substr(kLead.size(), 15);
  for (size_t i = 0; i < stamp.size(); ++i) {
    // Index 8 must be the dash and the other positions digits: "20250201-070000" passes,
    // "2025020-1070000" fails at index 7.
    if (i == 8 ? stamp[i] != '-' : (stamp[i] < '0' || stamp[i] > '9')) return false;
  }
  return true;
}

}  // namespace

// One devhost serves all the steps, and they build on each other: the token saved midway is what
// the export must redact, and the folders removed towards the end decide where the next bundle
// lands.
TEST(DevhostDiagnostics, SessionsSummaryAndBundle) {
  DevhostProcess host({"--secrets", "memory"}, steam_with_four_sessions);

  auto sessions = host.invoke("get_log_sessions");
  ASSERT_TRUE(sessions.body["ok"].get<bool>()) << sessions.body.dump();
  std::vector<std::string> names;
  for (const auto& s : sessions.body["result"]) names.push_back(s["dirName"].get<std::string>());
  EXPECT_EQ(names, (std::vector<std::string>{"logs_2025-02-01_07-00-00", "logs_2025-01-31_21-05-09",
                                             "logs_2025-01-31_09-15-00", "logs_2025-01-30_18-00-00"}));
  // The start time matches the one in the folder name, and the size is the sum of the session's
  // three logs: 27 + 29 + 22 = 78 bytes.
  EXPECT_EQ(sessions.body["result"][1], (Json{{"dirName", "logs_2025-01-31_21-05-09"},
                                               {"startedAt", "2025-01-31T21:05:09"},
                                               {"hasCrash", true},
                                               {"sizeBytes", kCrash.size() + kError.size() + kConsole.size()}}));

  auto summary = host.invoke("get_crash_summary", Json{{"dirName", "logs_2025-01-31_21-05-09"}});
  ASSERT_TRUE(summary.body["ok"].get<bool>()) << summary.body.dump();
  // The "=====" line is skipped, the crash line trimmed and the blank error line dropped. The
  // console also says "out of memory", yet the expected context is the one about addon corruption.
  EXPECT_EQ(summary.body["result"],
            (Json{{"dirName", "logs_2025-01-31_21-05-09"},
                  {"crashLine", "Access violation"},
                  {"errorLines", {"addon 59727DAE", "file CORRUPT"}},
                  {"context", "Pattern matches addon corruption \xE2\x80\x94 run Repair in Mods."},
                  {"consoleTail", {"loading", "out of memory"}}}));
  // A name that climbs out with a Windows separator must be refused as a name, with this exact
  // error, not looked up as a folder.
  auto refused = host.invoke("get_crash_summary", Json{{"dirName", "..\\logs"}});
  EXPECT_EQ(refused.body, (Json{{"ok", false}, {"error", "Invalid log session name."}}));

  // The token is set through the page's own command, then must not leave in the bundle.
  Json config = host.invoke("get_app_state").body["result"]["config"];
  // Only this field changes in the configuration just fetched, so save_config receives a complete
  // document.
  config["battlemetricsToken"] = kToken;
  ASSERT_TRUE(host.invoke("save_config", Json{{"config", config}}).body["ok"].get<bool>());

  auto exported = host.invoke("export_diag_bundle");
  ASSERT_TRUE(exported.body["ok"].get<bool>()) << exported.body.dump();
  const fs::path bundle = exported.body["result"].get<std::string>();
  EXPECT_EQ(bundle.parent_path(), host.home() / "Downloads");
  EXPECT_TRUE(is_bundle_name(bundle.filename().string())) << bundle;
  // The comparison is exact, so it also fixes the order: the configuration, then the three newest
  // sessions from new to old, with the files of each by name. The fourth session, of 2025-01-30,
  // must be absent.
  EXPECT_EQ(run("unzip -Z1 '" + bundle.string() + "'"),
            "config.json\n"
            "logs_2025-02-01_07-00-00/console.log\n"
            "logs_2025-01-31_21-05-09/console.log\n"
            "logs_2025-01-31_21-05-09/crash.log\n"
            "logs_2025-01-31_21-05-09/error.log\n"
            "logs_2025-01-31_09-15-00/console.log\n");
  const Json packed = Json::parse(run("unzip -p '" + bundle.string() + "' config.json"));
  EXPECT_EQ(packed["battlemetricsToken"], "<redacted>");
  // The raw archive shows only what is stored uncompressed, such as entry names; the next check
  // searches the unpacked contents, where compression would otherwise hide the token.
  EXPECT_EQ(slurp(bundle).find(kToken), std::string::npos);
  EXPECT_EQ(run("unzip -p '" + bundle.string() + "'").find(kToken), std::string::npos);

  // Without a Downloads folder the bundle lands on the Desktop.
  fs::remove_all(host.home() / "Downloads");
  fs::create_directories(host.home() / "Desktop");
  auto on_desktop = host.invoke("export_diag_bundle");
  ASSERT_TRUE(on_desktop.body["ok"].get<bool>()) << on_desktop.body.dump();
  EXPECT_EQ(fs::path(on_desktop.body["result"].get<std::string>()).parent_path(), host.home() / "Desktop");
  // With both folders gone the export must answer with an error instead of creating one of them.
  fs::remove_all(host.home() / "Desktop");
  EXPECT_EQ(host.invoke("export_diag_bundle").body,
            (Json{{"ok", false}, {"error", "No Downloads or Desktop folder found."}}));
}

namespace {

// A field of /proc/PID/status in KiB ("VmHWM", "VmRSS"), or -1.
long status_kib(pid_t pid, std::string_view field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    // The colon must follow the name directly, so a longer field with the same beginning does not
    // match. For "VmRSS:   5120 kB", stol skips the blanks, stops at the unit and gives 5120.
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::stol(line.substr(field.size() + 1));
    }
  }
  return -1;
}

// Growing an empty file by resizing makes it read as NULs; where the file system supports holes,
// it takes almost no disk space.
void sparse_file(const fs::path& p, uint64_t size) {
  put(p, "");
  fs::resize_file(p, size);
}

}  // namespace

// Logs of any size cost a bounded amount to summarise and to pack: a sparse error log is one
// line of 64 MiB of NULs (each written "\u0000" on the way to the page), and a console log with
// no line feed is one line as long as the file.
TEST(DevhostDiagnostics, HugeOneLineLogsCostLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine: resident-set figures say nothing here";
#endif
  // This date is later than the four fixture sessions, which puts the session among the three
  // newest that the bundle takes.
  constexpr char kSession[] = "logs_2025-03-01_12-00-00";
  DevhostProcess host({"--secrets", "memory"}, [&](const fs::path& home) {
    steam_with_four_sessions(home);
    const fs::path session = game_logs(home) / kSession;
    sparse_file(session / "error.log", uint64_t{64} << 20);
    put(session / "console.log", std::string(size_t{3} << 20, 'x'));
  });
  // The baseline is read once the devhost is up but before any call, and the test needs a real
  // figure: -1 would make every growth below meaningless.
  const long before = status_kib(host.pid(), "VmRSS");
  ASSERT_GT(before, 0);
  // The peak is reset to the current figure, so what follows is what these calls cost.
  std::ofstream(("/proc/" + std::to_string(host.pid()) + "/clear_refs").c_str()) << "5";

  auto summary = host.invoke("get_crash_summary", Json{{"dirName", kSession}});
  // The failure text is cut to 200 characters because a reply that went wrong here could be
  // enormous.
  ASSERT_TRUE(summary.body["ok"].get<bool>()) << summary.body.dump().substr(0, 200);
  const Json& result = summary.body["result"];
  EXPECT_EQ(result["crashLine"], nullptr);
  // A line is cut to 4096 characters. Unshortened, 64 MiB of NULs at six characters each would
  // make a reply of 384 MiB; cut, it is 24 KiB.
  EXPECT_EQ(result["errorLines"], Json::array({std::string(4096, '\0')}));
  EXPECT_EQ(result["consoleTail"], Json::array({std::string(4096, 'x')}));
  // VmHWM only rises after the reset, so this reading covers the summary alone and the later one
  // covers the summary and the export together.
  const long summarised = status_kib(host.pid(), "VmHWM");
  auto exported = host.invoke("export_diag_bundle");
  ASSERT_TRUE(exported.body["ok"].get<bool>()) << exported.body.dump();
  const std::string bundle = exported.body["result"].get<std::string>();
  EXPECT_NE(run("unzip -Z1 '" + bundle + "'").find(std::string(kSession) + "/error.log\n"), std::string::npos);

  const long peak = status_kib(host.pid(), "VmHWM");
  std::cout << "[ MEASURED ] peak resident growth: summary " << (summarised - before) / 1024.0
            << " MiB, summary and bundle " << (peak - before) / 1024.0 << " MiB\n";
  // Both figures are in KiB, so the limit is 16 MiB. That is a quarter of the error log: holding
  // the whole file in memory even once would exceed it.
  EXPECT_LT(peak - before, 16 * 1024) << "KiB above the resident set before the calls";
  EXPECT_TRUE(host.running());
}

// The game under Proton writes the home folder as "Z:\home\<user>\…" in any case, and other
// tools as a file URL: the account name must not reach the bundle in any of these spellings.
TEST(DevhostDiagnostics, TheHomeFolderInEverySpellingStaysOutOfTheBundle) {
  constexpr char kSession[] = "logs_2025-03-02_12-00-00";
  std::string account;
  // The fixture home's last path component serves as the account name. It is known only inside
  // this callback, so it is copied out for the checks below.
  DevhostProcess host({"--secrets", "memory"}, [&](const fs::path& home) {
    steam_with_four_sessions(home);
    account = home.filename().string();
    // A home of /tmp/abc becomes Z:\tmp\abc, and the second spelling Z:\TMP\ABC.
    std::string proton = "Z:" + home.string();
    std::replace(proton.begin(), proton.end(), '/', '\\');
    std::string shouting = proton;
    // toupper is undefined for negative values, which a plain char may hold, hence the cast to
    // unsigned char.
    for (char& c : shouting) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    put(game_logs(home) / kSession / "console.log",
        "Addons at " + proton + "\\Documents\\My Games\\ArmaReforger\\addons\n" + "ENGINE " + shouting +
            "\\DOCUMENTS\n" + "open file://" + home.string() + "/Documents/readme.txt\n");
  });
  ASSERT_FALSE(account.empty());
  auto exported = host.invoke("export_diag_bundle");
  ASSERT_TRUE(exported.body["ok"].get<bool>()) << exported.body.dump();
  const std::string bundle = exported.body["result"].get<std::string>();
  const std::string console = run("unzip -p '" + bundle + "' " + kSession + "/console.log");
  EXPECT_EQ(console,
            "Addons at ~\\Documents\\My Games\\ArmaReforger\\addons\nENGINE ~\\DOCUMENTS\nopen file://~/Documents/readme.txt\n");
  // Both sides are lowercased so that the capital spelling is caught as well, and the search spans
  // every packed entry, not just this console log.
  std::string all = run("unzip -p '" + bundle + "'");
  for (char& c : all) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string lower_account = account;
  for (char& c : lower_account) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(all.find(lower_account), std::string::npos) << all;
}
