// Starting programs: captured runs, detached starts, restarting.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tw/core/ping_output.hpp"
#include "tw/platform/platform.hpp"
#include "windows_test.hpp"

namespace tw::platform {
namespace {

using namespace std::chrono_literals;
using testing::helper_exe;
using testing::TempDirTest;

std::string helper() { return win::narrow(helper_exe().native()); }

// Waits up to ten seconds for `file` to hold something.
std::string wait_for_content(const std::filesystem::path& file) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream in(file, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    if (!text.empty()) return text;
    std::this_thread::sleep_for(50ms);
  }
  return {};
}

TEST(WindowsProcesses, CapturedRunsPassArgumentsAndReadBothStreams) {
  const auto platform = make_native_platform();
  const std::vector<std::string> args{"args", "two words", "", "say \"hi\"", "C:\\end\\", "Jos\xc3\xa9"};
  auto run = platform->run_captured(helper(), args);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->exit_code, 0);
  EXPECT_EQ(run->out, "two words\n\nsay \"hi\"\nC:\\end\\\nJos\xc3\xa9\n");
  EXPECT_EQ(run->err, "");

  // Far more than a pipe holds, on both streams at once: read one after the other, this hangs.
  run = platform->run_captured(helper(), {"flood", "1000000"});
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->out, std::string(1000000, 'x'));
  EXPECT_EQ(run->err, std::string(1000000, 'e'));

  run = platform->run_captured(helper(), {"exit", "7"});
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->exit_code, 7);

  // A program found on the search path.
  run = platform->run_captured("cmd.exe", {"/c", "echo", "hello"});
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->out, "hello\r\n");

  EXPECT_FALSE(platform->run_captured("twl-no-such-program-here", {}));
}

class WindowsSearchTest : public TempDirTest {};

// A "ping.exe" in the current folder is not the system's ping: bare names come from PATH only.
TEST_F(WindowsSearchTest, BareNamesAreFoundOnThePathOnly) {
  std::filesystem::copy_file(helper_exe(), root_ / L"ping.exe");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(root_);
  const auto run = make_native_platform()->run_captured("ping", {"args", "planted"});
  std::filesystem::current_path(before);
  ASSERT_TRUE(run) << run.error();
  EXPECT_NE(run->out, "planted\n") << "the planted program ran";
  EXPECT_FALSE(run->out.empty()) << "the system's ping ran and said something";
}

class WindowsBatchTest : public TempDirTest {};

// cmd.exe would run "echo pwned" from the argument: batch files are refused before any start.
TEST_F(WindowsBatchTest, BatchFilesAreNotStarted) {
  const auto platform = make_native_platform();
  for (const wchar_t* name : {L"steam.bat", L"Steam.CMD", L"steam.bat. "}) {
    const auto script = root_ / std::wstring(name).substr(0, std::wstring(name).find_last_not_of(L". ") + 1);
    put(script, "@echo %*\r\n");
    const std::string program = win::narrow((root_ / name).native());
    const auto run = platform->run_captured(program, {"203.0.113.5:2001&echo pwned"});
    ASSERT_FALSE(run) << run->out;
    EXPECT_NE(run.error().find("batch files are not started"), std::string::npos) << run.error();
    EXPECT_FALSE(platform->start_detached(program, {"x"}));
  }
}

TEST(WindowsProcesses, PingArgumentsAndWindowsOutputs) {
  const auto platform = make_native_platform();
  EXPECT_EQ(platform->ping_arguments("203.0.113.5"), (std::vector<std::string>{"-n", "1", "-w", "1200", "203.0.113.5"}));
  // Outputs of the Windows tool beyond the ones the core's own tests hold: IPv6, errors
  // reported as replies, and localised texts, which are not understood by design.
  const struct {
    const char* output;
    std::optional<uint32_t> ms;
  } cases[] = {
      {"\r\nPinging ::1 with 32 bytes of data:\r\nReply from ::1: time<1ms \r\n", 1u},
      {"\r\nPinging example.net [2001:db8::1] with 32 bytes of data:\r\nReply from 2001:db8::1: time=31ms \r\n", 31u},
      {"\r\nPinging 10.0.0.9 with 32 bytes of data:\r\nReply from 10.0.0.1: Destination host unreachable.\r\n", {}},
      {"\r\nPinging 10.0.0.9 with 32 bytes of data:\r\nGeneral failure.\r\n", {}},
      {"Ping request could not find host nowhere.invalid. Please check the name and try again.\r\n", {}},
      {"\r\nPing wird ausgef\x81hrt f\x81r 203.0.113.5 mit 32 Bytes Daten:\r\n"
       "Antwort von 203.0.113.5: Bytes=32 Zeit=23ms TTL=52\r\n",
       {}},
      {"\r\nEnvoi d'une requ\x88te 'Ping'  203.0.113.5 avec 32 octets de donn\x82\x65s\xff:\r\n"
       "R\x82ponse de 203.0.113.5\xff: octets=32 temps=23 ms TTL=52\r\n",
       {}},
      {"\r\nRespuesta desde 203.0.113.5: bytes=32 tiempo=23ms TTL=52\r\n", {}},
      {"\r\nReply from 203.0.113.5: bytes=32 TIME=23MS TTL=52\r\n", 23u},
  };
  for (const auto& c : cases) EXPECT_EQ(core::parse_ping_ms(c.output), c.ms) << c.output;
}

// The system tool itself, as ping_hosts runs it.
TEST(WindowsProcesses, SystemPingOfLoopbackGivesATime) {
  const auto platform = make_native_platform();
  const auto run = platform->run_captured("ping", platform->ping_arguments("127.0.0.1"));
  ASSERT_TRUE(run) << run.error();
  const auto ms = core::parse_ping_ms(run->out);
  ASSERT_TRUE(ms) << run->out;
  EXPECT_LE(*ms, 1200u);
}

// The console control handler turns Ctrl+Break into the wake-up the devhost waits for (in the
// helper, on a console of its own: the event would reach every process on a shared one).
TEST(WindowsProcesses, TerminationRequestWakesTheWaiter) {
  const auto run = make_native_platform()->run_captured(helper(), {"break"});
  ASSERT_TRUE(run) << run.error();
  if (run->out.starts_with("cannot send") && testing::running_under_wine()) {
    GTEST_SKIP() << "Wine 8 does not deliver console control events to a console made with AllocConsole ("
                 << run->out << ")";
  }
  EXPECT_EQ(run->out, "woken");
  EXPECT_EQ(run->exit_code, 0);
}

class WindowsDetachedTest : public TempDirTest {};

TEST_F(WindowsDetachedTest, DetachedStartRunsWithoutConsoleAndOutlivesTheCall) {
  const auto platform = make_native_platform();
  const auto mark = root_ / L"mark \u00e9.txt";
  const auto started = platform->start_detached(helper(), {"mark", win::narrow(mark.native()), "300"});
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(wait_for_content(mark), "console=no");

  const auto missing = platform->start_detached(win::narrow((root_ / L"absent.exe").native()), {});
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().empty());
}

TEST_F(WindowsDetachedTest, RestartStartsTheExecutableAfreshWithTheGivenArguments) {
  const auto platform = make_native_platform();
  const auto mark = root_ / L"restarted.txt";
  const auto run = platform->run_captured(helper(), {"restart", win::narrow(mark.native())});
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run->exit_code, 0) << "the first process ends as the new one starts: " << run->err;
  // The new start waited for the old one (which held the single instance) to end, so it is
  // first itself instead of handing its arguments to a process that is going away.
  EXPECT_EQ(wait_for_content(mark), "first marker gone");
}

}  // namespace
}  // namespace tw::platform
