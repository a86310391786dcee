// Every rename-based write flushes before it renames: the new file's bytes (or the staged
// folders of a cache pass) reach the device before the rename names them; a document's rename
// also reaches it before the write reports success. A kill of
// the process cannot show this (crash_safety_test covers process death); the fake platform
// records the flushes in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

#include "command_test_support.hpp"
#include "app/profiles/profiles_store.hpp"
#include "app/library/version_cache.hpp"
#include "commands/mods.hpp"
#include "mods_fixture.hpp"

namespace tw::test {
namespace {

struct Writer {
  const char* what;
  // Runs the write; returns the file or folder it must have put in place.
  std::function<fs::path(ModsWorld&)> run;
  // The temporary (file or staging folder) that must be flushed before the rename.
  std::function<fs::path(ModsWorld&)> staged;
};

void PrintTo(const Writer& w, std::ostream* os) { *os << w.what; }

const Writer kWriters[] = {
    {"config",
     [](ModsWorld& w) {
       EXPECT_TRUE(w.state->config.write());
       return w.config_dir / "config.json";
     },
     [](ModsWorld& w) { return w.config_dir / "config.json.tmp"; }},
    {"profiles",
     [](ModsWorld& w) {
       EXPECT_TRUE(w.state->profiles.write({app::Profile{.id = "p", .name = "P"}}));
       return w.config_dir / "profiles.json";
     },
     [](ModsWorld& w) { return w.config_dir / "profiles.json.tmp"; }},
    {"mod settings",
     [](ModsWorld& w) {
       fs::create_directories(w.save_dir / "app1874880_user1");
       EXPECT_TRUE(test::answer(commands::set_mod_user_state(*w.state, "5AB1C2D3E4F50617", true, std::nullopt)));
       return w.save_dir / "app1874880_user1" / "workshop" / "I5AB1C2D3E4F50617.json";
     },
     [](ModsWorld& w) { return w.save_dir / "app1874880_user1" / "workshop" / "I5AB1C2D3E4F50617.json.tmp"; }},
    {"cache snapshot",
     [](ModsWorld& w) {
       const fs::path addon = w.game_root / "Kitchen_5AB1C2D3E4F50617";
       write_file(addon / "meta", "{}");
       write_file(addon / "data" / "inner" / "a.pak", "soup");
       std::mutex pass;
       const app::InstalledMods mods{{"5AB1C2D3E4F50617", {addon, "Kitchen_5AB1C2D3E4F50617", "1.0.0"}}};
       EXPECT_TRUE(app::snapshot_installed(w.platform(), pass, mods, w.library / "cache" / "mods").empty());
       return w.library / "cache" / "mods" / "5AB1C2D3E4F50617" / "1.0.0";
     },
     [](ModsWorld& w) { return w.library / "cache" / "mods" / ".partial"; }},
};

class DurableWrites : public ::testing::TestWithParam<Writer> {};

TEST_P(DurableWrites, FlushTheNewContentBeforeTheRenameAndTheFolderAfterIt) {
  ModsWorld world;
  const fs::path placed = GetParam().run(world);
  const fs::path staged = GetParam().staged(world);
  ASSERT_TRUE(fs::exists(placed));
  EXPECT_FALSE(fs::exists(staged));

  const auto log = world.platform().sync_log();
  ASSERT_FALSE(log.empty());
  if (std::string(GetParam().what) == "cache snapshot") {
    // One flush of the file system while the snapshots are staged serves every folder of the
    // pass; a rename lost to a power loss only means a snapshot is built again.
    EXPECT_EQ(log, (std::vector<std::string>{"file system " + staged.string()}));
  } else {
    // The file's bytes before the rename, the folder that received the rename after it.
    EXPECT_EQ(log, (std::vector<std::string>{"file " + staged.string(), "folder " + placed.parent_path().string()}));
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, DurableWrites, ::testing::ValuesIn(kWriters), [](const auto& info) {
  std::string name = info.param.what;
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
});

}  // namespace
}  // namespace tw::test
