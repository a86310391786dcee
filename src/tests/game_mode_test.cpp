// The Steam Deck's Game Mode as the environment tells it, the folder browser's two listings
// over a real folder tree (links included), and Steam's keyboard handed to the client the way a
// launch starts it.
#include <gtest/gtest.h>

#include <map>

#include "app/config/folder_browser.hpp"
#include "app/steam/game_mode.hpp"
#include "command_test_support.hpp"
#include "commands/folders.hpp"
#include "fake_platform.hpp"
#include "tw/testing/temp_dir.hpp"

using namespace tw;
namespace fs = std::filesystem;

namespace {

TEST(GameMode, IsReadFromTheDesktopOrSteamsOwnMarks) {
  using Env = std::map<std::string, std::string>;
  const std::pair<Env, bool> cases[] = {
      {{{"XDG_CURRENT_DESKTOP", "gamescope"}}, true},
      {{{"XDG_CURRENT_DESKTOP", "KDE:gamescope"}}, true},
      {{{"SteamDeck", "1"}, {"SteamGamepadUI", "1"}}, true},
      {{{"SteamDeck", "1"}, {"SteamGamepadUI", ""}}, true},  // set is enough
      {{{"SteamDeck", "1"}}, false},                          // a Deck on its desktop
      {{{"SteamDeck", "0"}, {"SteamGamepadUI", "1"}}, false},
      {{{"XDG_CURRENT_DESKTOP", "KDE"}}, false},
      {{{"XDG_CURRENT_DESKTOP", "gamescope-session"}}, false},
      {{}, false},
  };
  for (const auto& [env, expected] : cases) {
    const bool got = app::game_mode_from_environment([&](const char* name) -> std::optional<std::string> {
      const auto it = env.find(name);
      if (it == env.end()) return std::nullopt;
      return it->second;
    });
    EXPECT_EQ(got, expected) << testing::PrintToString(env);
  }
}

class FolderBrowserTest : public ::testing::Test {
 protected:
  FolderBrowserTest() { fake.space = platform::Platform::DiskSpace{.free_bytes = 7 << 20, .total_bytes = 64 << 20}; }
  fs::path root() const { return tmp.path(); }
  void folder(const fs::path& rel) { fs::create_directories(root() / rel); }
  std::vector<std::string> names(const app::FolderListing& listing) {
    std::vector<std::string> out;
    for (const auto& f : listing.folders) out.push_back(f.name + (f.freeBytes == (7u << 20) ? "" : "?"));
    return out;
  }
  test::TempDir tmp{"tw-folders"};
  platform::FakePlatform fake;
};

TEST_F(FolderBrowserTest, ListsRealSubfoldersWithFreeSpaceAndNeverALink) {
  for (const char* f : {"games/zeta", "games/Alpha", "games/beta", "games/.cache", "elsewhere/inside"}) folder(f);
  test::write_file(root() / "games" / "notes.txt", "x");
  fs::create_directory_symlink(root() / "elsewhere", root() / "games" / "link-to-elsewhere");
  fs::create_symlink(root() / "games" / "gone", root() / "games" / "dangling");

  const auto listing = app::list_subfolders(fake, root() / "games");
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(names(*listing), (std::vector<std::string>{"Alpha", "beta", "zeta", ".cache"}));
  EXPECT_TRUE(listing->folders.back().hidden);
  EXPECT_EQ(listing->folders.front().path, (root() / "games" / "Alpha").string());
  EXPECT_EQ(listing->parent, root().string());
  EXPECT_EQ(listing->freeBytes, 7u << 20);

  // A trailing separator or a ".." names the same folder; the parent is still the one above.
  const auto again = app::list_subfolders(fake, root() / "elsewhere" / ".." / "games" / "");
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->path, (root() / "games").string());
  EXPECT_EQ(again->parent, root().string());

  const auto top = app::list_subfolders(fake, "/");
  ASSERT_TRUE(top) << top.error();
  EXPECT_EQ(top->parent, std::nullopt);
}

TEST_F(FolderBrowserTest, RefusesRelativePathsLinksAndWhatCannotBeRead) {
  folder("real");
  fs::create_directory_symlink(root() / "real", root() / "link");
  const std::pair<fs::path, const char*> cases[] = {
      {"real", "Not a full path"},
      {"", "Not a full path"},
      {root() / "link", "is a link"},
      {root() / "missing", "Cannot list"},
  };
  for (const auto& [path, error] : cases) {
    const auto listing = app::list_subfolders(fake, path);
    ASSERT_FALSE(listing) << path;
    EXPECT_NE(listing.error().find(error), std::string::npos) << listing.error();
  }
  fake.space.reset();
  fake.space_error = "statvfs failed";
  const auto no_space = app::list_subfolders(fake, root());
  ASSERT_TRUE(no_space) << no_space.error();
  EXPECT_EQ(no_space->freeBytes, std::nullopt);  // the listing stands without the figure
  EXPECT_EQ(no_space->folders.at(0).freeBytes, std::nullopt);
}

TEST_F(FolderBrowserTest, PlacesAreHomeSteamLibrariesAndRemovableMediaOnce) {
  for (const char* f : {"home/deck", "steam", "library2", "media/deck/SD card", "media/deck/usb", "media/old-sd"}) folder(f);
  fs::create_directory_symlink(root() / "steam", root() / "home" / "deck" / "steam-link");
  test::write_file(root() / "media" / "stray-file", "");

  const auto places = app::folder_places(
      fake, root() / "home" / "deck",
      {root() / "home" / "deck" / "steam-link", root() / "steam", root() / "library2", root() / "absent"},
      root() / "media", "deck");
  std::vector<std::pair<app::PlaceKind, std::string>> got;
  for (const auto& p : places) {
    got.emplace_back(p.kind, p.path);
    EXPECT_EQ(p.freeBytes, 7u << 20) << p.path;
  }
  const auto real = [&](const char* rel) { return fs::canonical(root() / rel).string(); };
  using K = app::PlaceKind;
  EXPECT_EQ(got, (std::vector<std::pair<K, std::string>>{{K::Home, real("home/deck")},
                                                          {K::SteamLibrary, real("steam")},
                                                          {K::SteamLibrary, real("library2")},
                                                          {K::Removable, real("media/deck/SD card")},
                                                          {K::Removable, real("media/deck/usb")},
                                                          {K::Removable, real("media/old-sd")}}));
  EXPECT_EQ(places.at(3).name, "SD card");
  EXPECT_TRUE(app::folder_places(fake, std::nullopt, {}, root() / "no-media", "deck").empty());
}

TEST_F(FolderBrowserTest, CommandsAnswerWithTheListingsShapes) {
  folder("a/b");
  test::StateFixture fixture(std::make_unique<platform::FakePlatform>());
  bridge::CommandTable table;
  commands::register_folders(table);
  const auto listed = fixture.call(table, "list_folders", {{"path", (root() / "a").string()}});
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ((*listed)["folders"].at(0)["name"], "b");
  EXPECT_TRUE((*listed)["folders"].at(0)["freeBytes"].is_number());  // the real file system's figure
  EXPECT_EQ((*listed)["parent"], root().string());
  const auto relative = fixture.call(table, "list_folders", {{"path", "a"}});
  ASSERT_FALSE(relative);
  EXPECT_TRUE(fixture.call(table, "folder_places", Json::object()).value().is_array());
}

struct KeyboardWorld {
  platform::FakePlatform* fake = nullptr;
  std::unique_ptr<test::StateFixture> fixture;
  bridge::CommandTable table;
  explicit KeyboardWorld(std::optional<std::string> steam_exe) {
    auto platform = std::make_unique<platform::FakePlatform>();
    fake = platform.get();
    app::AppConfig config;
    config.steamExe = std::move(steam_exe);
    fixture = std::make_unique<test::StateFixture>(std::move(platform), nullptr, config);
    commands::register_steam_keyboard(table);
  }
  bridge::CommandResult call(const Json& args) { return fixture->call(table, "steam_keyboard", args); }
};

TEST(SteamKeyboard, OpensOverTheFieldAndClosesThroughTheProgramALaunchStarts) {
  KeyboardWorld w("/home/deck/.steam/steam/steam.sh");
  ASSERT_TRUE(w.call({{"open", true}, {"x", 120.4}, {"y", 88.6}, {"width", 400}, {"height", 44}}));
  ASSERT_TRUE(w.call({{"open", false}}));
  // Steam of its own kind (a Flatpak) is asked its own way.
  w.fake->steam_start = platform::Platform::SteamCommand{"flatpak", {"run", "com.valvesoftware.Steam"}};
  ASSERT_TRUE(w.call({{"open", true}, {"x", 0}, {"y", 0}, {"width", 1280}, {"height", 48}}));
  const auto starts = w.fake->detached_starts();
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(starts[0].program, "/home/deck/.steam/steam/steam.sh");
  EXPECT_EQ(starts[0].args, std::vector<std::string>{
                                "steam://open/keyboard?XPosition=120&YPosition=89&Width=400&Height=44&Mode=0"});
  EXPECT_EQ(starts[1].args, std::vector<std::string>{"steam://close/keyboard"});
  EXPECT_EQ(starts[2].program, "flatpak");
  EXPECT_EQ(starts[2].args, (std::vector<std::string>{
                                "run", "com.valvesoftware.Steam",
                                "steam://open/keyboard?XPosition=0&YPosition=0&Width=1280&Height=48&Mode=0"}));
}

TEST(SteamKeyboard, RefusesWithoutSteamOrWithANonsenseRectangle) {
  KeyboardWorld none(std::nullopt);
  const auto no_steam = none.call({{"open", false}});
  ASSERT_FALSE(no_steam);
  EXPECT_NE(no_steam.error().find("Steam not detected"), std::string::npos);

  KeyboardWorld w("/steam.sh");
  for (const Json& args : {Json{{"open", true}, {"x", 0}, {"y", 0}, {"width", -5}, {"height", 40}},
                           Json{{"open", true}, {"x", 1e12}, {"y", 0}, {"width", 5}, {"height", 40}},
                           Json{{"open", "yes"}}}) {
    EXPECT_FALSE(w.call(args)) << args.dump();
  }
  w.fake->start_error = "No such file";
  const auto failed = w.call({{"open", false}});
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("No such file"), std::string::npos);
  EXPECT_EQ(w.fake->detached_starts().size(), 1u);  // the failed one only: nothing started for the refusals
}

}  // namespace
