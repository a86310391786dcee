#include <gtest/gtest.h>

#include "bridge/dispatcher.hpp"
#include "commands/mods.hpp"
#include "commands/workshop.hpp"
#include "mods_fixture.hpp"

using namespace tw;
using bridge::ArgKind;
using test::ModsWorld;
namespace fs = std::filesystem;

TEST(ModsCommands, RegisteredWithTheirThreadsAndArguments) {
  bridge::CommandTable table;
  commands::register_mods(table);
  commands::register_workshop(table);
  struct Expect {
    const char* name;
    std::vector<std::pair<std::string, ArgKind>> args;
    bridge::RunsOn runs_on = bridge::RunsOn::Task;
  } expected[] = {
      {"scan_local_mods", {}},
      {"verify_mod", {{"guid", ArgKind::String}}},
      // Stopping a verification only sets its flag: it must not wait behind running tasks.
      {"cancel_verify", {{"guid", ArgKind::String}}, bridge::RunsOn::MainThread},
      {"repair_mod", {{"guid", ArgKind::String}}},
      {"list_quarantined", {}},
      {"delete_quarantined", {{"paths", ArgKind::Array}}},
      {"set_mod_user_state",
       {{"guid", ArgKind::String}, {"enabled", ArgKind::NullableBoolean}, {"favorite", ArgKind::NullableBoolean}}},
      {"library_space", {}},
      {"migrate_library", {{"newDir", ArgKind::String}}},
      {"plan_library_move", {{"newDir", ArgKind::String}}},
      {"remove_cut_off_copies", {}},
      {"start_empty_library", {{"newDir", ArgKind::String}}},
      {"suggest_library_dir", {}},
      {"workshop_search", {{"query", ArgKind::String}, {"page", ArgKind::Number}}},
      {"workshop_get", {{"guid", ArgKind::String}}},
  };
  EXPECT_EQ(table.names().size(), std::size(expected));
  for (const auto& e : expected) {
    const auto* command = table.find(e.name);
    ASSERT_NE(command, nullptr) << e.name;
    EXPECT_EQ(command->runs_on, e.runs_on) << e.name;
    std::vector<std::pair<std::string, ArgKind>> args;
    for (const auto& a : command->args) args.emplace_back(a.name, a.kind);
    EXPECT_EQ(args, e.args) << e.name;
  }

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
