// Where the library's folders and the game's own folders lie. The expected paths are written out
// in full: they are what older libraries on disk and the game itself hold, so a name changed
// here would lose a player's cache, profiles or the game's settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/config/config_store.hpp"
#include "app/library/layout.hpp"
#include "tw/core/utf8.hpp"

using namespace tw;
namespace fs = std::filesystem;
namespace layout = tw::app::layout;

namespace {

// As text with "/" between names on every system, so one table serves Linux and Windows.
std::string text(const fs::path& p) {
  std::string s = core::path_text(p);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

}  // namespace

TEST(LibraryLayout, FoldersOfTheLibraryAndOfTheGame) {
  const fs::path library = "/lib";
  const fs::path cache = layout::version_cache_dir(library);
  const fs::path game = layout::game_folder("/docs");
  const struct {
    const char* name;
    fs::path got;
    std::string expected;
  } cases[] = {
      {"library addons", layout::addons_dir(library), "/lib/addons"},
      {"version cache", cache, "/lib/cache/mods"},
      {"one mod's versions", layout::cached_mod_dir(cache, "5965550F24A0C152"), "/lib/cache/mods/5965550F24A0C152"},
      {"one snapshot", layout::cached_version_dir(cache, "5965550F24A0C152", "1.2.3"),
       "/lib/cache/mods/5965550F24A0C152/1.2.3"},
      // Labels are text: on Windows a plain string would be read in the code page instead.
      {"a version beyond ASCII", layout::cached_version_dir(cache, "5965550F24A0C152", "1.0-\xc3\xa4"),
       "/lib/cache/mods/5965550F24A0C152/1.0-\xc3\xa4"},
      {"snapshots being built", layout::snapshot_staging_dir(cache), "/lib/cache/mods/.partial"},
      {"profiles", layout::profiles_dir(library), "/lib/profiles"},
      {"one profile's links", layout::profile_addons_dir(library, "night-ops"), "/lib/profiles/night-ops/addons"},
      {"a profile id beyond ASCII", layout::profile_addons_dir(library, "\xd0\xbd\xd0\xbe\xd1\x87\xd1\x8c"),
       "/lib/profiles/\xd0\xbd\xd0\xbe\xd1\x87\xd1\x8c/addons"},
      {"addons relative to the library", layout::addons_dir(fs::path()), "addons"},
      {"profile links relative to the library", layout::profile_addons_dir(fs::path(), "p1"), "profiles/p1/addons"},
      {"the game's folder", game, "/docs/My Games/ArmaReforger"},
      {"the game's addons", layout::game_addons_in(game), "/docs/My Games/ArmaReforger/addons"},
      {"the game's logs", layout::game_logs_in(game), "/docs/My Games/ArmaReforger/logs"},
      {"the game's save folder", layout::game_save_in(game), "/docs/My Games/ArmaReforger/profile/.save"},
      {"one addon's settings", layout::addon_settings_file("/save/app1874880_user1", "5965550F24A0C152"),
       "/save/app1874880_user1/workshop/I5965550F24A0C152.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(c.got), c.expected) << c.name;

  // The pieces the game's arguments are joined from name the same folders.
  const std::string id = "p1";
  const auto profile = layout::profile_addons_parts(id);
  EXPECT_EQ(std::vector<std::string_view>(profile.begin(), profile.end()),
            (std::vector<std::string_view>{"profiles", "p1", "addons"}));
  EXPECT_EQ(layout::addons_parts()[0], "addons");
}

TEST(LibraryLayout, LibraryRootOnlyWhenSet) {
  app::AppConfig config;
  EXPECT_FALSE(layout::library_root(config));
  config.libraryDir = "";  // as a path it would name the working directory
  EXPECT_FALSE(layout::library_root(config));
  config.libraryDir = "/games/Library \xc3\xa4";
  ASSERT_TRUE(layout::library_root(config));
  EXPECT_EQ(text(*layout::library_root(config)), "/games/Library \xc3\xa4");
}
