#include <gtest/gtest.h>

#include <map>

#include "bridge/dispatcher.hpp"
#include "commands/mods.hpp"
#include "commands/register_all.hpp"
#include "commands/workshop.hpp"
#include "mods_fixture.hpp"

using namespace tw;
using test::ModsWorld;
namespace fs = std::filesystem;

TEST(ModsCommands, RegisteredWithTheirThreadsAndArguments) {
  bridge::CommandTable table;
  commands::register_mods(table);
  commands::register_workshop(table);
  bridge::CommandTable all;
  commands::register_all_commands(all);
  // The program serves these families' commands as they register them (the whole table is held
  // to the page's list elsewhere): no other family registers the same name over one of them.
  std::map<std::string, Json> served;
  for (const Json& entry : all.describe()) served[entry["name"].get<std::string>()] = entry;
  const Json own = table.describe();
  ASSERT_FALSE(own.empty());
  for (const Json& entry : own) EXPECT_EQ(served[entry["name"].get<std::string>()], entry);

  // A verification runs as a task; stopping one only sets its flag, so it must not wait behind
  // running tasks.
  EXPECT_EQ(table.find("cancel_verify")->runs_on, bridge::RunsOn::MainThread);
  EXPECT_EQ(table.find("verify_mod")->runs_on, bridge::RunsOn::Task);

  const auto* search = table.find("workshop_search");
  const auto page = [&](const char* n) { return search->bind(Json{{"query", ""}, {"page", Json::parse(n)}}); };
  for (const char* ok : {"0", "4294967295"}) EXPECT_TRUE(page(ok)) << ok;
  for (const char* bad : {"-1", "1.5", "4294967296"}) {
    EXPECT_EQ(page(bad).error(), "Invalid argument `page` of command `workshop_search`: expected an unsigned 32-bit integer")
        << bad;
  }
}

TEST(ModsCommands, HandlersReadTheirArguments) {
  ModsWorld w;
  bridge::CommandTable table;
  commands::register_mods(table);
  fs::create_directories(w.save_dir / "app1874880_user");
  const Json args = {{"guid", "0123abcd"}, {"enabled", nullptr}, {"favorite", true}};
  ASSERT_TRUE(bridge::call_now(*table.find("set_mod_user_state"), *w.state, args));
  const auto saved = Json::parse(test::read_file(w.save_dir / "app1874880_user" / "workshop" / "I0123ABCD.json"));
  EXPECT_EQ(saved["m_bIsEnabled"], true) << "null leaves the default";
  EXPECT_EQ(saved["m_bIsFavorite"], true);

  const Json verify_args = {{"guid", "FFFF0000"}};
  EXPECT_EQ(bridge::call_now(*table.find("verify_mod"), *w.state, verify_args).error(),
            "Mod FFFF0000 not found in any addon directory.");
}

// The storage card's figures: the disk beside the library, and only the cache files that no
// installed addon shares (a snapshot of the version in use costs nothing extra).
TEST(ModsCommands, LibrarySpaceCountsTheDiskAndTheCachesOwnFiles) {
  ModsWorld w;
  w.platform().space = platform::Platform::DiskSpace{.free_bytes = 1000, .total_bytes = 5000};
  const fs::path cache = w.library / "cache" / "mods" / "0123ABCD";
  test::write_file(w.game_root / "Mod" / "data.pak", std::string(300, 'a'));
  fs::create_directories(cache / "1.1");
  fs::create_hard_link(w.game_root / "Mod" / "data.pak", cache / "1.1" / "data.pak");
  test::write_file(cache / "1.0" / "data.pak", std::string(200, 'b'));
  fs::create_directory_symlink(cache / "1.0", cache / "link");

  bridge::CommandTable table;
  commands::register_mods(table);
  const auto space = bridge::call_now(*table.find("library_space"), *w.state, Json::object());
  ASSERT_TRUE(space) << space.error();
  EXPECT_EQ(*space,
            (Json{{"path", w.library.string()}, {"freeBytes", 1000}, {"totalBytes", 5000}, {"cacheBytes", 200}}));

  w.platform().space_error = "no medium";
  EXPECT_EQ(bridge::call_now(*table.find("library_space"), *w.state, Json::object()).error(),
            "Cannot read the free space of " + w.library.string() + " (no medium)");
}

TEST(ModsCommands, LibrarySpaceWithoutALibraryMeasuresTheGameAddonsFolder) {
  ModsWorld w(false);
  w.platform().space = platform::Platform::DiskSpace{.free_bytes = 7, .total_bytes = 9};
  bridge::CommandTable table;
  commands::register_mods(table);
  const auto space = bridge::call_now(*table.find("library_space"), *w.state, Json::object());
  ASSERT_TRUE(space) << space.error();
  EXPECT_EQ((*space)["path"], w.game_root.string());
  EXPECT_EQ((*space)["cacheBytes"], 0);
}
