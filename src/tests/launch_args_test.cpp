// The game's Steam command line, built from a launch request and the configuration.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/launch/launch_args.hpp"

using namespace tw;
using Args = std::vector<std::string>;

namespace {

std::string join_native(const std::string& library, std::span<const std::string_view> parts) {
  std::filesystem::path p(library);
  for (const auto part : parts) p /= part;
  return p.string();
}

core::ServerMod mod(std::string id) { return {std::move(id), "name", "1.0"}; }

}  // namespace

TEST(LaunchArgs, ArgumentListsInTheirOrder) {
  struct Case {
    const char* name;
    app::LaunchRequest request;
    std::optional<std::string> library;
    bool no_splash;
    std::string extra;
    std::optional<std::string> profile_extra;
    Args expected;
  } cases[] = {
      {"connect only", {"203.0.113.5:2001", std::nullopt, {}}, std::nullopt, true, "", std::nullopt,
       {"-applaunch", "1874880", "-client", "203.0.113.5:2001", "-noSplash"}},
      {"library, profile and mods", {"203.0.113.5:2001", "p1", {mod("a1"), mod("B2")}}, "/mods", true, "", std::nullopt,
       {"-applaunch", "1874880", "-client", "203.0.113.5:2001", "-addons", "A1,B2", "-addonsDir",
        "/mods/profiles/p1/addons", "-addonDownloadDir", "/mods/addons", "-noSplash"}},
      {"configuration then profile parameters after the splash switch", {"h:1", "p1", {}}, std::nullopt, true,
       "-maxFPS 142", "-world X", {"-applaunch", "1874880", "-client", "h:1", "-noSplash", "-maxFPS", "142", "-world", "X"}},
      {"empty connect, empty mods", {"", std::nullopt, {}}, "/mods", false, "", std::nullopt,
       {"-applaunch", "1874880", "-addonDownloadDir", "/mods/addons"}},
      {"empty profile id is no profile", {std::nullopt, "", {}}, "/mods", false, "", "-never", 
       {"-applaunch", "1874880", "-addonDownloadDir", "/mods/addons"}},
      {"ids upper-cased, kept in order with duplicates and empties", {std::nullopt, std::nullopt,
        {mod("ab"), mod(""), mod("ab"), mod("stra\xC3\x9F" "e")}}, std::nullopt, false, "", std::nullopt,
       {"-applaunch", "1874880", "-addons", "AB,,AB,STRASSE"}},
      {"a profile id that would leave the library gives no -addonsDir", {std::nullopt, "../../etc", {}}, "/mods",
       false, "", "-world X", {"-applaunch", "1874880", "-addonDownloadDir", "/mods/addons", "-world", "X"}},
      {"a set but empty library: profile folder relative, no download folder", {std::nullopt, "p1", {}}, "", false,
       "", std::nullopt, {"-applaunch", "1874880", "-addonsDir", "profiles/p1/addons"}},
  };
  for (const auto& c : cases) {
    app::AppConfig config;
    config.libraryDir = c.library;
    config.launch.noSplash = c.no_splash;
    config.launch.extraParams = c.extra;
    EXPECT_EQ(app::build_launch_args(c.request, config, c.profile_extra, join_native), c.expected) << c.name;
  }
}

TEST(LaunchArgs, CommandTextQuotesOnlyArgumentsWithASpace) {
  app::AppConfig config;
  config.libraryDir = "/home/me/My Mods";
  const app::LaunchRequest request{"203.0.113.5:2001", std::nullopt, {}};
  const Args args = app::build_launch_args(request, config, std::nullopt, join_native);
  EXPECT_EQ(args[4], "-addonDownloadDir");
  EXPECT_EQ(args[5], "/home/me/My Mods/addons") << "the argument itself is the plain path";
  EXPECT_EQ(app::command_text("/opt/steam/steam.sh", args),
            "\"/opt/steam/steam.sh\" -applaunch 1874880 -client 203.0.113.5:2001 -addonDownloadDir "
            "\"/home/me/My Mods/addons\" -noSplash");
  // Only U+0020 calls for quotes; the executable is always quoted.
  EXPECT_EQ(app::command_text("steam", Args{"a\tb", "-x"}), "\"steam\" a\tb -x");
  EXPECT_EQ(app::command_text("", Args{}), "\"\"");
}

TEST(LaunchArgs, ParametersSplitAtUnicodeWhiteSpace) {
  struct Case {
    const char* text;
    Args pieces;
  } cases[] = {
      {"", {}},
      {" \t\r\n ", {}},
      {"  -maxFPS   142\t-world\nX  ", {"-maxFPS", "142", "-world", "X"}},
      {"-name \"a b\"", {"-name", "\"a", "b\""}},                        // quotes are plain characters
      {"a\xC2\xA0" "b\xE3\x80\x80" "c\xE2\x80\xA8" "d", {"a", "b", "c", "d"}},  // no-break, ideographic, line separator
      {"a\xE2\x80\x8B" "b", {"a\xE2\x80\x8B" "b"}},                      // zero-width space is not white space
      {"\xC3\xA9t\xC3\xA9 x", {"\xC3\xA9t\xC3\xA9", "x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(app::split_params(c.text), c.pieces) << c.text;
}

TEST(LaunchArgs, RequestReadingTakesDefaultsAndRefusesWrongTypes) {
  const auto full = app::launch_request_from_json(Json::parse(
      R"({"connect":"h:1","profileId":"p","serverMods":[{"modId":"a"},{"modId":"b","name":"B","version":"2"}],"x":1})"));
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->connect, "h:1");
  EXPECT_EQ(full->profileId, "p");
  EXPECT_EQ(full->serverMods, (std::vector<core::ServerMod>{{"a", "", ""}, {"b", "B", "2"}}));

  const auto empty = app::launch_request_from_json(Json::parse(R"({"connect":null})"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->connect, std::nullopt);
  EXPECT_EQ(empty->profileId, std::nullopt);
  EXPECT_TRUE(empty->serverMods.empty());

  for (const char* bad : {R"([])", R"({"connect":1})", R"({"profileId":true})", R"({"serverMods":{}})",
                          R"({"serverMods":null})", R"({"serverMods":["a"]})", R"({"serverMods":[{"version":1}]})"}) {
    EXPECT_FALSE(app::launch_request_from_json(Json::parse(bad))) << bad;
  }
}
