// The injected script as this side makes it: the page's built script from the embedded files
// (here the fixture page's stand-in), with the serving program's settings in place of its
// settings name. What the script does is the page's to test.
#include <gtest/gtest.h>

#include "app/json.hpp"
#include "bridge/shell_script.hpp"
#include "page/assets.hpp"

namespace tw::bridge {
namespace {

// The settings that `script` holds where the built one has its settings name, after checking
// that everything around them is the built script's own text.
Json settings_in(const std::string& script, std::string_view built) {
  const size_t at = built.find(kShellSettingsName);
  const std::string_view before = built.substr(0, at);
  const std::string_view after = built.substr(at + kShellSettingsName.size());
  EXPECT_TRUE(script.starts_with(before) && script.ends_with(after)) << script;
  if (script.size() < before.size() + after.size() + 2) return nullptr;
  const std::string middle = script.substr(before.size(), script.size() - before.size() - after.size());
  EXPECT_TRUE(middle.starts_with('(') && middle.ends_with(')')) << middle;
  return Json::parse(middle.substr(1, middle.size() - 2), nullptr, false);
}

TEST(ShellScriptTest, ServesTheEmbeddedBuildWithTheProgramsSettings) {
  const page::Asset* built = page::find_asset(kShellScriptPath);
  ASSERT_NE(built, nullptr);
  const std::pair<Transport, Json> cases[] = {
      {window_transport(),
       {{"version", "1.2.3"}, {"gameMode", false}, {"transport", "window"}, {"handler", kWindowMessageHandler}}},
      {devhost_transport(),
       {{"version", "1.2.3"}, {"gameMode", false}, {"transport", "loopback"}, {"host", "devhost"}, {"browserWindow", false}}},
      {loopback_transport({.host_name = "launcher", .browser_window = true}),
       {{"version", "1.2.3"}, {"gameMode", false}, {"transport", "loopback"}, {"host", "launcher"}, {"browserWindow", true}}},
  };
  for (const auto& [transport, settings] : cases) {
    EXPECT_EQ(settings_in(shell_script({.version = "1.2.3", .transport = transport}), built->text()), settings);
  }
  EXPECT_EQ(settings_in(shell_script({.transport = window_transport(), .game_mode = true}), built->text())["gameMode"], true);
  EXPECT_EQ(settings_in(shell_script({}), built->text())["version"], app::kAppVersion);
}

TEST(ShellScriptTest, SettingsCannotEndTheScriptElementOrALine) {
  const std::string built = "f(__TW_SHELL_SETTINGS__);";
  const auto script = fill_shell_script(
      built, {.version = "</script><script>alert(1)//\"", .transport = loopback_transport({.host_name = "a\u2028b\u2029c\xff"})});
  ASSERT_TRUE(script);
  for (const char* unsafe : {"</script>", "<script", "\u2028", "\u2029"}) {
    EXPECT_EQ(script->find(unsafe), std::string::npos) << unsafe;
  }
  const Json settings = settings_in(*script, built);
  EXPECT_EQ(settings["version"], "</script><script>alert(1)//\"");
  EXPECT_EQ(settings["host"], "a\u2028b\u2029c\uFFFD");
}

TEST(ShellScriptTest, OnlyABuildWithTheSettingsNameOnceIsFilledIn) {
  const std::pair<const char*, bool> cases[] = {
      {"", false},
      {"install(window)", false},
      {"a(__TW_SHELL_SETTINGS__); b(__TW_SHELL_SETTINGS__)", false},
      {"install(window, __TW_SHELL_SETTINGS__)", true},
  };
  for (const auto& [built, filled] : cases) {
    EXPECT_EQ(fill_shell_script(built, {}).has_value(), filled) << built;
  }
}

}  // namespace
}  // namespace tw::bridge
