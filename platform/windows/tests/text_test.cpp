// Text at the seam: display paths, the command-line quoting read back by the system's own
// parser, environment variables and the local clock.
#include <gtest/gtest.h>

#include "../processes.hpp"
#include "../win_util.hpp"

#include <shellapi.h>
#include "tw/platform/platform.hpp"

namespace tw::platform {
namespace {

// Checks the conversion in both directions: `display_path` for whole paths, then `widen` followed
// by `narrow` for plain text. Neither direction fails on malformed input; the bad unit is
// replaced.
TEST(WindowsText, DisplayPathsAreUtf8WithBackslashes) {
  const auto platform = make_native_platform();
  const struct {
    std::wstring path;
    std::string shown;
  } cases[] = {
      {L"C:/Users/Jos\u00e9/Documents", "C:\\Users\\Jos\xc3\xa9\\Documents"},
      {L"D:\\Mods\\\u65e5\u672c", "D:\\Mods\\\xe6\x97\xa5\xe6\x9c\xac"},
      {L"C:\\\U0001F600.pak", "C:\\\xf0\x9f\x98\x80.pak"},
      // Lone surrogates, which NTFS allows in names, become U+FFFD.
      {std::wstring(L"C:\\a") + wchar_t(0xD800) + L"b", "C:\\a\xef\xbf\xbd" "b"},
      {std::wstring(L"C:\\") + wchar_t(0xDC00), "C:\\\xef\xbf\xbd"},
      {std::wstring(L"C:\\x") + wchar_t(0xDBFF), "C:\\x\xef\xbf\xbd"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform->display_path(std::filesystem::path(c.path)), c.shown);
  // The emoji takes two UTF-16 units and four UTF-8 bytes, so this fails if a surrogate pair is
  // converted half by half.
  EXPECT_EQ(win::narrow(win::widen("Jos\xc3\xa9 \xf0\x9f\x98\x80")), "Jos\xc3\xa9 \xf0\x9f\x98\x80");
  // The byte 0xFF cannot occur in UTF-8. It comes back as the three bytes of U+FFFD, so the round
  // trip loses such input.
  EXPECT_EQ(win::narrow(win::widen("bad \xff end")), "bad \xef\xbf\xbd end");
}

// The quoting is checked against CommandLineToArgvW, which parses as the C runtime does.
TEST(WindowsText, CommandLinesReadBackAsTheGivenArguments) {
  // An empty argument needs quotes to exist at all. Backslashes are special only before a quote:
  // in "C:\dir with space\" the last one must be doubled, or it would escape the closing quote.
  const std::vector<std::string> args = {"plain",       "",         "two words",      "tab\there",
                                         "say \"hi\"",  "C:\\dir\\", "C:\\dir with space\\", "a\\\\\"b",
                                         "\\\\server\\share", "\"",  "\\",             "-applaunch",
                                         "Jos\xc3\xa9", "%1",       "a&b|c"};
  const auto line = win::command_line("C:\\Program Files (x86)\\Steam\\steam.exe", args);
  ASSERT_TRUE(line) << line.error();
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(line->c_str(), &argc);
  ASSERT_NE(argv, nullptr);
  // One more than the arguments, for the program name in argv[0].
  ASSERT_EQ(argc, static_cast<int>(args.size()) + 1) << win::narrow(*line);
  EXPECT_EQ(win::narrow(argv[0]), "C:\\Program Files (x86)\\Steam\\steam.exe");
  for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(win::narrow(argv[i + 1]), args[i]) << win::narrow(*line);
  ::LocalFree(argv);

  // The program name is parsed without escapes, so a quote in it cannot be expressed.
  EXPECT_FALSE(win::command_line("C:\\a\"b.exe", {}));
  // An embedded NUL would end the command line early and silently drop the rest.
  EXPECT_FALSE(win::command_line("ping", {std::string("a\0b", 3)}));
}

TEST(WindowsText, EnvironmentVariables) {
  ::SetEnvironmentVariableW(L"TWL_TEST_VALUE", L"Jos\u00e9");
  ::SetEnvironmentVariableW(L"TWL_TEST_EMPTY", L"");
  ::SetEnvironmentVariableW(L"TWL_TEST_LONG", std::wstring(1000, L'x').c_str());
  ::SetEnvironmentVariableW(L"TWL_TEST_UNSET", nullptr);
  EXPECT_EQ(environment_variable("TWL_TEST_VALUE"), "Jos\xc3\xa9");
  // Set but empty is distinct from unset. The Windows call returns a length of zero for both, and
  // only the last error tells them apart.
  EXPECT_EQ(environment_variable("TWL_TEST_EMPTY"), "");
  EXPECT_EQ(environment_variable("TWL_TEST_LONG"), std::string(1000, 'x'));
  EXPECT_EQ(environment_variable("TWL_TEST_UNSET"), std::nullopt);
}

// Compared with the clock the system itself shows; a minute boundary may pass between the two.
TEST(WindowsText, LocalTimeMatchesTheSystemClock) {
  const auto platform = make_native_platform();
  for (int attempt = 0; attempt < 3; ++attempt) {
    SYSTEMTIME shown{};
    ::GetLocalTime(&shown);
    const auto got = platform->local_time(std::chrono::system_clock::now());
    // The seconds are taken from `got` itself, so only the date, hour and minute are compared. If
    // the clock passes from 12:00 to 12:01 between the two readings they differ once, and the next
    // attempt agrees.
    const Platform::LocalTime expected{shown.wYear, shown.wMonth, shown.wDay, shown.wHour, shown.wMinute, got.second};
    if (got == expected) return;
  }
  ADD_FAILURE() << "local_time never agreed with GetLocalTime";
}

}  // namespace
}  // namespace tw::platform
