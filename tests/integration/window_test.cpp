// The real window under Xvfb: it draws the embedded page's frame without reading any page file
// from disk; a second start hands its join link to the running window, which shows the join
// dialog, and no second window opens; a join link given to the first start reaches the page
// too; and without a display the start fails with the program's message.
#include <gtest/gtest.h>

#include "window_process.hpp"

namespace tw::testing {
namespace {

constexpr char kJoinLink[] = "reforger://join/203.0.113.5:2001";
// The join dialog's sentence as the page reports its text (headings are upper-cased by style).
constexpr char kJoinPrompt[] = "A join link was received for";

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (TW_PAGE_BUILT && ::access("/usr/bin/Xvfb", X_OK) == 0) display_ = new XvfbDisplay();
  }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }

  void SetUp() override {
    if (!TW_PAGE_BUILT) GTEST_SKIP() << "this build carries no page (no ui/ folder)";
    if (!display_) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
    root_ = make_temp_dir("tw-window");
    home_ = root_ / "home";
    fs::create_directories(home_ / "run");
    ::chmod((home_ / "run").c_str(), 0700);
    // The executable runs from a folder of its own, with no page files anywhere near it.
    fs::create_directories(root_ / "bin");
    exe_ = root_ / "bin" / "twlauncher";
    fs::copy_file(TW_LAUNCHER_EXE, exe_);
  }
  void TearDown() override {
    processes_.clear();
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }

  std::vector<std::string> environment(bool with_display = true) const {
    std::vector<std::string> env{"HOME=" + home_.string(),
                                 "XDG_CONFIG_HOME=" + (home_ / ".config").string(),
                                 "XDG_DATA_HOME=" + (home_ / ".local/share").string(),
                                 "XDG_CACHE_HOME=" + (home_ / ".cache").string(),
                                 "XDG_RUNTIME_DIR=" + (home_ / "run").string(),
                                 "TW_TRACE_STARTUP=1",
                                 "TW_TRACE_PAGE_TEXT=1",
                                 "NO_AT_BRIDGE=1",
                                 "GSETTINGS_BACKEND=memory"};
    if (with_display) env.push_back("DISPLAY=" + display_->name());
    for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
    }
    return env;
  }

  // Starts the launcher (optionally under `wrapper`, e.g. strace) with `args`; its output goes
  // to `log`.
  Process& start(const std::vector<std::string>& args, const fs::path& log,
                 const std::vector<std::string>& wrapper = {}, bool with_display = true) {
    std::vector<std::string> argv = wrapper;
    argv.push_back(exe_.string());
    argv.insert(argv.end(), args.begin(), args.end());
    processes_.push_back(std::make_unique<Process>(argv, environment(with_display), log));
    return *processes_.back();
  }

  // Waits until the log holds `needle`; false after `limit`.
  static bool wait_for(const fs::path& log, std::string_view needle, std::chrono::seconds limit = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (read_text(log).find(needle) != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // The last page text the launcher reported.
  static std::string page_text(const fs::path& log) {
    const std::string text = read_text(log);
    const size_t at = text.rfind("twlauncher-trace: page-text ");
    return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
  }

  static XvfbDisplay* display_;
  fs::path root_, home_, exe_;
  std::vector<std::unique_ptr<Process>> processes_;
};

XvfbDisplay* WindowTest::display_ = nullptr;

TEST_F(WindowTest, DrawsTheFrameOfTheEmbeddedPageReadingNoPageFile) {
  const fs::path log = root_ / "first.log", trace = root_ / "files.trace";
  const bool traced = ::access("/usr/bin/strace", X_OK) == 0;
  std::vector<std::string> wrapper;
  if (traced) wrapper = {"/usr/bin/strace", "-f", "-qq", "-e", "trace=%file", "-o", trace.string()};
  Process& launcher = start({}, log, wrapper);
  ASSERT_TRUE(wait_for(log, "twlauncher-trace: page-ready")) << read_text(log);

  // The frame: the title bar's muted text (34 px) and the sidebar's light text (212 px) over
  // near-black.
  std::optional<Screenshot> shot;
  int title = 0, sidebar = 0;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    shot = Screenshot::take(display_->name(), root_ / "shot.ppm");
    ASSERT_TRUE(shot) << "no screenshot";
    title = shot->light_pixels(0, 0, 1280, 34, 40);
    sidebar = shot->light_pixels(0, 34, 212, 800);
    if (title >= 40 && sidebar >= 40) break;
    std::this_thread::sleep_for(500ms);
  }
  EXPECT_EQ(shot->width, 1280);
  EXPECT_EQ(shot->height, 800);
  EXPECT_GE(title, 40) << "title bar text not drawn";
  EXPECT_GE(sidebar, 40) << "sidebar text not drawn";
  EXPECT_LT(shot->light_pixels(0, 0, 1280, 800), 1280 * 800 / 2) << "not a dark frame";
  EXPECT_EQ(viewable_launcher_windows(display_->name()), 1);

  launcher.terminate();
  if (!traced) GTEST_SKIP() << "strace is not installed: the page files were not watched";
  const std::string files = read_text(trace);
  ASSERT_NE(files.find(exe_.filename().string()), std::string::npos) << "the trace saw nothing";
  EXPECT_EQ(files.find(TW_UI_DIR), std::string::npos) << "a page file was read from " TW_UI_DIR;
  EXPECT_EQ(files.find("ui/build"), std::string::npos);
}

TEST_F(WindowTest, SecondStartRaisesTheWindowAndShowsTheJoinDialog) {
  const fs::path log = root_ / "first.log";
  start({}, log);
  ASSERT_TRUE(wait_for(log, "twlauncher-trace: page-ready")) << read_text(log);
  ASSERT_TRUE(wait_for(log, "twlauncher-trace: page-text")) << read_text(log);

  // No arguments: the window is only brought forward.
  Process& plain = start({}, root_ / "plain.log");
  EXPECT_EQ(plain.wait_exit(20s), 0) << read_text(root_ / "plain.log");
  ASSERT_TRUE(wait_for(log, "twlauncher-trace: second-start 1"));

  Process& second = start({kJoinLink}, root_ / "second.log");
  EXPECT_EQ(second.wait_exit(20s), 0) << read_text(root_ / "second.log");
  EXPECT_EQ(read_text(root_ / "second.log").find("page-ready"), std::string::npos) << "the second start made a page";
  ASSERT_TRUE(wait_for(log, "twlauncher-trace: second-start 2"));
  ASSERT_TRUE(wait_for(log, kJoinPrompt, 30s)) << read_text(log);
  EXPECT_NE(page_text(log).find("203.0.113.5:2001"), std::string::npos) << page_text(log);
  EXPECT_EQ(viewable_launcher_windows(display_->name()), 1);
  // The link arrived once: the start without arguments brought no dialog of its own.
  const std::string all = read_text(log);
  EXPECT_LT(all.find("second-start 1"), all.find(kJoinPrompt));
}

TEST_F(WindowTest, JoinLinkOfTheFirstStartReachesThePage) {
  const fs::path log = root_ / "first.log";
  start({kJoinLink}, log);
  ASSERT_TRUE(wait_for(log, kJoinPrompt)) << read_text(log);
  EXPECT_NE(page_text(log).find("203.0.113.5:2001"), std::string::npos) << page_text(log);
}

// The page is drawn on the CPU; the window process itself must not set up GL (with Mesa that
// maps the driver and LLVM, some 20 MiB, only to probe the GPU).
TEST_F(WindowTest, TheWindowProcessLoadsNoGlDriver) {
  const fs::path log = root_ / "first.log";
  Process& launcher = start({}, log);
  ASSERT_TRUE(wait_for(log, "twlauncher-trace: page-ready")) << read_text(log);
  ASSERT_TRUE(wait_for(log, "twlauncher-trace: page-text")) << read_text(log);  // the page has drawn
  const std::string maps = read_text("/proc/" + std::to_string(launcher.pid()) + "/maps");
  ASSERT_NE(maps.find("libwebkit2gtk"), std::string::npos) << "not the window's process";
  for (const char* library : {"_dri.so", "libLLVM", "libGLX_mesa", "libEGL_mesa"}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped";
  }
}

TEST(WindowStartTest, WithoutADisplayTheStartFailsWithTheProgramsMessage) {
  const fs::path root = make_temp_dir("tw-window");
  fs::create_directories(root / "run");
  ::chmod((root / "run").c_str(), 0700);
  std::vector<std::string> env{"HOME=" + root.string(), "XDG_RUNTIME_DIR=" + (root / "run").string()};
  for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
  }
  {
    Process launcher({TW_LAUNCHER_EXE}, env, root / "log");
    EXPECT_EQ(launcher.wait_exit(60s), 1);
  }
  EXPECT_NE(read_text(root / "log").find("error while running TWLauncher"), std::string::npos) << read_text(root / "log");
  fs::remove_all(root);
}

}  // namespace
}  // namespace tw::testing
