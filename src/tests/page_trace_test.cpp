// The page's trace program as this side injects it (the fixture page's stand-in, with the
// switched-on traces as its settings) and its messages as trace lines. What the program does in
// the page is the page's to test.
#include <gtest/gtest.h>

#include "app/json.hpp"
#include "page/assets.hpp"
#include "shell/page_trace.hpp"

namespace tw::shell {
namespace {

TEST(PageTraceTest, TheProgramIsInjectedOnlyWithATraceOnAndCarriesWhichAre) {
  EXPECT_EQ(trace_script({}), std::nullopt);
  const page::Asset* built = page::find_asset(kTraceScriptPath);
  ASSERT_NE(built, nullptr);
  const std::string_view text = built->text();
  const size_t at = text.find(kTraceSettingsName);
  const std::string_view before = text.substr(0, at), after = text.substr(at + kTraceSettingsName.size());
  const std::pair<PageTraces, Json> cases[] = {
      {{.page_text = true}, {{"handler", "twTrace"}, {"pageText", true}, {"input", false}, {"pad", false}, {"startup", false}}},
      {{.input = true, .pad = true}, {{"handler", "twTrace"}, {"pageText", false}, {"input", true}, {"pad", true}, {"startup", false}}},
      {{.startup = true}, {{"handler", "twTrace"}, {"pageText", false}, {"input", false}, {"pad", false}, {"startup", true}}},
  };
  for (const auto& [traces, settings] : cases) {
    const auto script = trace_script(traces);
    ASSERT_TRUE(script) << settings;
    ASSERT_TRUE(script->starts_with(before) && script->ends_with(after)) << *script;
    const std::string middle = script->substr(before.size(), script->size() - before.size() - after.size());
    ASSERT_TRUE(middle.starts_with('(') && middle.ends_with(')')) << middle;
    EXPECT_EQ(Json::parse(middle.substr(1, middle.size() - 2), nullptr, false), settings);
  }
  for (const char* unusable : {"", "install(window)", "a(__TW_TRACE_SETTINGS__); b(__TW_TRACE_SETTINGS__)"}) {
    EXPECT_EQ(fill_trace_script(unusable, {.page_text = true}), std::nullopt) << unusable;
  }
}

TEST(PageTraceTest, MessagesBecomeTheLinesOfTheTracesThatAreOn) {
  struct Case {
    const char* kind;
    std::string text;
    std::optional<std::pair<std::string, std::string>> line;
  };
  // Texts the page shows are written as JSON strings (one line, bytes that are not UTF-8
  // replaced); times as the program wrote them.
  const Case all_on[] = {
      {"page-text", "Servers\n3000 \"servers\"", std::pair{"page-text", R"("Servers\n3000 \"servers\"")"}},
      {"page-text", "Servers\n3000 \"servers\"", std::nullopt},  // unchanged since the last
      {"page-text", "Home", std::pair{"page-text", R"("Home")"}},
      {"page-focus", "button Play\xff", std::pair{"page-focus", "\"button Play\xEF\xBF\xBD\""}},
      {"page-probe", R"({"left":1})", std::pair{"page-probe", R"("{\"left\":1}")"}},
      {"input-to-frame", "pad-down 12.5 1700000000.123456", std::pair{"input-to-frame", "pad-down 12.5 1700000000.123456"}},
      {"page-mark", "join-dialog 812.0 1700000000.5", std::pair{"page-mark", "join-dialog 812.0 1700000000.5"}},
      {"page-timing", "first-contentful-paint 1700000000.25", std::pair{"page-timing", "first-contentful-paint 1700000000.25"}},
      {"twlauncher-trace: main", "1", std::nullopt},
      {"", "", std::nullopt},
  };
  PageTraceReader reader({.page_text = true, .input = true, .pad = true, .startup = true});
  for (const auto& c : all_on) {
    const auto line = reader.read(c.kind, c.text);
    EXPECT_EQ(line ? std::optional(std::pair{line->what, line->detail}) : std::nullopt, c.line) << c.kind << " " << c.text;
  }
  // An empty page is not reported before it has shown anything.
  EXPECT_FALSE(PageTraceReader({.page_text = true}).read("page-text", ""));

  // Each kind only with its own trace on.
  const std::pair<const char*, PageTraces> owners[] = {
      {"page-text", {.page_text = true}}, {"page-focus", {.page_text = true}}, {"page-probe", {.page_text = true}},
      {"input-to-frame", {.input = true}}, {"page-mark", {.input = true}}, {"page-timing", {.startup = true}},
  };
  for (const auto& [kind, owner] : owners) {
    EXPECT_TRUE(PageTraceReader(owner).read(kind, "x")) << kind;
    const PageTraces others{.page_text = !owner.page_text, .input = !owner.input, .pad = true, .startup = !owner.startup};
    EXPECT_FALSE(PageTraceReader(others).read(kind, "x")) << kind;
  }
}

}  // namespace
}  // namespace tw::shell
