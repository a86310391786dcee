// `twlauncher --launch-profile <id>`, the command line of a profile's shortcut in Steam's
// library, through the real executable under Xvfb: the profile is activated on disk and a
// recording Steam client gets the game's command line while no window is made; with a launcher
// already open the start hands the request over and ends; an id that is no stored profile opens
// the window on the error.
#include <gtest/gtest.h>

#include "window_process.hpp"

namespace tw::testing {
namespace {

// One Xvfb display serves the whole suite, while each test gets a fresh home holding a config, one
// stored profile and a shell script in place of Steam. The script leaves its arguments in a file,
// which the tests compare with expected_argv(); the launcher's own trace goes to the log given to
// start().
class LaunchProfileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Stays null when Xvfb is missing, which SetUp() turns into a skip of each test.
    if (::access("/usr/bin/Xvfb", X_OK) == 0) display_ = new XvfbDisplay();
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override {
    if (!display_) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
    root_ = make_temp_dir("tw-launch-profile");
    home_ = root_ / "home";
    fs::create_directories(home_ / "run");
    ::chmod((home_ / "run").c_str(), 0700);
    fs::create_directories(home_ / ".config" / "TWLauncher");
    fs::create_directories(library());
    // The arguments go to argv.part first and are then renamed, so a test polling for steam-argv
    // never reads a half-written list. The temporary stream closes at the end of this statement,
    // before the script is made executable or run.
    std::ofstream(steam()) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$HOME/argv.part\"\n"
                              "mv \"$HOME/argv.part\" \"$HOME/steam-argv\"\n";
    fs::permissions(steam(), fs::perms::owner_all);
    // The paths are pasted into the JSON unescaped, so they must hold no quote or backslash.
    std::ofstream(home_ / ".config" / "TWLauncher" / "config.json")
        << R"({"steamExe":")" << steam().string() << R"(","libraryDir":")" << library().string() << R"("})";
    std::ofstream(home_ / ".config" / "TWLauncher" / "profiles.json")
        << R"([{"id":"night-ops","name":"Night Ops","mods":[],"extraParams":"-maxFPS 60"}])";
  }
  void TearDown() override {
    // Destroying the processes ends them, which must come before their home is deleted.
    processes_.clear();
    std::error_code ec;
    // root_ is still empty when SetUp() skipped before making the folder.
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  fs::path steam() const { return home_ / "steam.sh"; }
  fs::path library() const { return home_ / "Library"; }

  // The environment is built from nothing, so the caller's own desktop settings do not leak in.
  // The returned reference stays valid after later starts, because the vector holds pointers to
  // the processes.
  Process& start(const std::vector<std::string>& args, const fs::path& log) {
    std::vector<std::string> env{"HOME=" + home_.string(),
                                 "XDG_CONFIG_HOME=" + (home_ / ".config").string(),
                                 "XDG_DATA_HOME=" + (home_ / ".local/share").string(),
                                 "XDG_CACHE_HOME=" + (home_ / ".cache").string(),
                                 "XDG_RUNTIME_DIR=" + (home_ / "run").string(),
                                 "DISPLAY=" + display_->name(),
                                 "TW_TRACE_STARTUP=1",
                                 "TW_TRACE_PAGE_TEXT=1",
                                 "NO_AT_BRIDGE=1",
                                 "GSETTINGS_BACKEND=memory"};
    for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
    }
    std::vector<std::string> argv{TW_LAUNCHER_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    processes_.push_back(std::make_unique<Process>(argv, env, log));
    return *processes_.back();
  }
  // A file that does not exist yet reads as empty text, so waiting may begin before it is created.
  static bool wait_for(const fs::path& path, std::string_view needle, std::chrono::seconds limit = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (read_text(path).find(needle) != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  // What the recording Steam client was started with, one argument a line.
  std::string steam_argv() {
    // The result is not checked: after a timeout the text is empty and the caller's comparison
    // fails.
    wait_for(home_ / "steam-argv", "\n", 20s);
    return read_text(home_ / "steam-argv");
  }
  // The game runs under Proton: its folders are Proton's Windows paths of the real folders.
  static std::string proton(const fs::path& path) {
    // For example, /tmp/t/Library/addons becomes Z:\tmp\t\Library\addons. The weak form also
    // accepts a path whose last folders do not exist.
    std::string text = "Z:" + fs::weakly_canonical(path).string();
    for (char& c : text) c = c == '/' ? '\\' : c;
    return text;
  }
  std::string expected_argv() const {
    // The order counts, and the profile's extraParams "-maxFPS 60" must arrive as two separate
    // arguments.
    return "-applaunch\n1874880\n-addonsDir\n" + proton(library() / "profiles" / "night-ops" / "addons") +
           "\n-addonDownloadDir\n" + proton(library() / "addons") + "\n-noSplash\n-maxFPS\n60\n";
  }

  static XvfbDisplay* display_;
  fs::path root_, home_;
  std::vector<std::unique_ptr<Process>> processes_;
};

XvfbDisplay* LaunchProfileTest::display_ = nullptr;

TEST_F(LaunchProfileTest, ActivatesTheProfileAndStartsSteamWithoutAWindow) {
  const fs::path log = root_ / "launch.log";
  Process& launch = start({"--launch-profile", "night-ops"}, log);
  EXPECT_EQ(launch.wait_exit(30s), 0) << read_text(log);
  EXPECT_EQ(steam_argv(), expected_argv());
  EXPECT_TRUE(fs::is_directory(library() / "profiles" / "night-ops" / "addons"));
  // SetUp() wrote no activeProfileId, so finding it shows that the launcher saved the activation.
  EXPECT_NE(read_text(home_ / ".config" / "TWLauncher" / "config.json").find(R"("activeProfileId": "night-ops")"),
            std::string::npos);
  // The display was never opened, so no window can have been mapped.
  const std::string trace = read_text(log);
  // This also proves that the trace was recorded, without which the missing display-open below
  // would mean nothing.
  EXPECT_NE(trace.find("twlauncher-trace: profile-launched"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("display-open"), std::string::npos) << trace;
  EXPECT_EQ(viewable_launcher_windows(display_->name()), 0);
}

TEST_F(LaunchProfileTest, ARunningLauncherTakesTheRequestOver) {
  const fs::path log = root_ / "window.log";
  start({}, log);
  // The first launcher must be up before the second start, or there might be nobody to take the
  // request.
  ASSERT_TRUE(wait_for(log, "twlauncher-trace: page-ready")) << read_text(log);
  const fs::path second_log = root_ / "second.log";
  Process& second = start({"--launch-profile", "night-ops"}, second_log);
  EXPECT_EQ(second.wait_exit(20s), 0) << read_text(second_log);
  // The second process has ended by now, so its log is complete.
  EXPECT_EQ(read_text(second_log).find("profile-launched"), std::string::npos) << "the second start launched itself";
  EXPECT_EQ(steam_argv(), expected_argv());
  EXPECT_TRUE(fs::is_directory(library() / "profiles" / "night-ops" / "addons"));
  EXPECT_EQ(viewable_launcher_windows(display_->name()), 1);
}

TEST_F(LaunchProfileTest, AnIdThatIsNoStoredProfileOpensTheWindowOnTheError) {
  const struct {
    const char* id;
    const char* error;
  } cases[] = {{"nobody", "Cannot start the profile \"nobody\": no stored profile has this id"},
               {"../x", "Cannot start the profile \"../x\": it is not a profile id"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // "../x" would put a slash in the file name, hence bad-unsafe.log. Each case needs its own log
    // because output is appended, and an earlier case's lines would satisfy the waits.
    const fs::path log = root_ / (std::string("bad-") + (c.id[0] == '.' ? "unsafe" : c.id) + ".log");
    Process& launcher = start({"--launch-profile", c.id}, log);
    ASSERT_TRUE(wait_for(log, "twlauncher-trace: window-shown")) << read_text(log);
    // The page says it in a toast (its text as the page reports it).
    EXPECT_TRUE(wait_for(log, "PROFILE NOT STARTED", 30s) || wait_for(log, "Profile not started", 1s)) << read_text(log);
    EXPECT_TRUE(wait_for(log, c.error, 5s)) << read_text(log);
    EXPECT_EQ(viewable_launcher_windows(display_->name()), 1);
    // Left running, this launcher would take over the next case's request, and that case's log
    // would never show a window.
    launcher.terminate();
  }
  // Checked once both launchers have ended, so it covers both ids.
  EXPECT_FALSE(fs::exists(home_ / "steam-argv"));
}

}  // namespace
}  // namespace tw::testing
