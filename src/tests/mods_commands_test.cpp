#include <gtest/gtest.h>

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
      {"set_mod_user_state",
       {{"guid", ArgKind::String}, {"enabled", ArgKind::NullableBoolean}, {"favorite", ArgKind::NullableBoolean}}},
      {"migrate_library", {{"newDir", ArgKind::String}}},
      {"plan_library_move", {{"newDir", ArgKind::String}}},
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

  const auto& page = table.find("workshop_search")->args[1];
  ASSERT_TRUE(page.check);
  for (const char* ok : {"0", "4294967295"}) EXPECT_TRUE(page.check(Json::parse(ok))) << ok;
  for (const char* bad : {"-1", "1.5", "4294967296"}) EXPECT_FALSE(page.check(Json::parse(bad))) << bad;
}

TEST(ModsCommands, HandlersReadTheirArguments) {
  ModsWorld w;
  bridge::CommandTable table;
  commands::register_mods(table);
  fs::create_directories(w.save_dir / "app1874880_user");
  const Json args = {{"guid", "0123abcd"}, {"enabled", nullptr}, {"favorite", true}};
  ASSERT_TRUE(table.find("set_mod_user_state")->handler(*w.state, bridge::Args(args)));
  const auto saved = Json::parse(test::read_file(w.save_dir / "app1874880_user" / "workshop" / "I0123ABCD.json"));
  EXPECT_EQ(saved["m_bIsEnabled"], true) << "null leaves the default";
  EXPECT_EQ(saved["m_bIsFavorite"], true);

  const Json verify_args = {{"guid", "FFFF0000"}};
  EXPECT_EQ(table.find("verify_mod")->handler(*w.state, bridge::Args(verify_args)).error(),
            "Mod FFFF0000 not found in any addon directory.");
}
