// Moving a library that already holds a version cache and profiles, and refusing a move that
// does not fit, on real folders (and a real, small file system where a test needs one).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "command_test_support.hpp"
#include "app/profiles/activation.hpp"
#include "app/library/library_move.hpp"
#include "app/io/size_text.hpp"
#include "commands/mods.hpp"
#include "mods_fixture.hpp"
#include "tmpfs_mount.hpp"

using namespace tw;
using test::ModsWorld;
using test::read_file;
using test::write_file;
namespace fs = std::filesystem;

namespace {

constexpr char kAlpha[] = "AAAA0000BBBB1111";
constexpr char kBeta[] = "BBBB0000CCCC2222";

// The file's identity: device and inode (two file systems may reuse one inode number).
std::pair<dev_t, ino_t> inode(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return {st.st_dev, st.st_ino};
}

// An addon folder in `root`: its meta and one data file. A file already there is unlinked
// first, never rewritten: the version cache shares it.
void put_addon(const fs::path& root, const std::string& guid, const std::string& version) {
  const fs::path dir = root / (std::string("Mod_") + guid);
  for (const char* name : {"meta", "data.pak"}) fs::remove(dir / name);
  write_file(dir / "meta", test::meta_json(guid, "Mod", version));
  write_file(dir / "data.pak", guid + " at " + version);
}

// Everything below `root` as it stands: file bytes with their inode, link targets.
std::map<fs::path, std::string> tree(const fs::path& root) {
  std::map<fs::path, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path rel = it->path().lexically_relative(root);
    if (it->is_symlink()) {
      out[rel] = "-> " + fs::read_symlink(it->path()).string();
      it.disable_recursion_pending();
    } else if (it->is_regular_file()) {
      out[rel] = read_file(it->path()) + " #" + std::to_string(inode(it->path()).second);
    }
  }
  return out;
}

class LibraryMoveTest : public ::testing::Test {
 protected:
  ModsWorld w{false};
  fs::path old_lib = w.home.path() / "Library";
  const std::string profile_id = "cooks";

  // A library made the way a player makes one: a first move, a profile pinned to the 1.0
  // versions, activated; then both mods updated in the library to 2.0 and activated again, so
  // the cache holds two versions of each.
  void SetUp() override {
    put_addon(w.game_root, kAlpha, "1.0");
    put_addon(w.game_root, kBeta, "1.0");
    ASSERT_TRUE(test::answer(commands::migrate_library(*w.state, old_lib.string())));
    app::Profile profile;
    profile.id = profile_id;
    profile.name = "Cooks";
    profile.mods = {{kAlpha, "Mod", "1.0"}, {kBeta, "Mod", "1.0"}};
    ASSERT_TRUE(w.state->profiles.write({profile}));
    activate();
    put_addon(old_lib / "addons", kAlpha, "2.0");
    put_addon(old_lib / "addons", kBeta, "2.0");
    activate();
    for (const char* guid : {kAlpha, kBeta}) {
      for (const char* version : {"1.0", "2.0"}) {
        ASSERT_TRUE(fs::is_directory(old_lib / "cache" / "mods" / guid / version)) << guid << " " << version;
      }
    }
  }

  void activate() {
    const auto report = app::activate_profile(*w.state, profile_id);
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->linked, 2u);
    EXPECT_EQ(report->warnings, std::vector<std::string>{});
  }

  fs::path snapshot_file(const fs::path& lib, const char* guid, const char* version) const {
    return lib / "cache" / "mods" / guid / version / "data.pak";
  }
  fs::path addon_file(const fs::path& lib, const char* guid) const {
    return lib / "addons" / (std::string("Mod_") + guid) / "data.pak";
  }
  fs::path profile_link(const fs::path& lib, const char* guid) const {
    return lib / "profiles" / profile_id / "addons" / (std::string("Mod_") + guid);
  }

  // Moves the library from `old_lib` to `target`; checks what both hold afterwards.
  // `same_file_system`: the old snapshots are hard-linked, not copied.
  void move_and_check(const fs::path& target, bool same_file_system) {
    ASSERT_TRUE(w.state->config.update([&](app::AppConfig& c) { c.libraryDir = old_lib.string(); }));
    const auto old_tree = tree(old_lib);
    const auto plan = app::plan_library_move(*w.state, target.string());
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_TRUE(plan->whole_library);
    // The addons are copied (two of two small files, a block each); the old snapshots (1.0, of
    // two files each) cost room only where they cannot be linked.
    uint64_t expected = 2 * 2 * 4096;
    if (!same_file_system) expected += 2 * 2 * 4096;
    EXPECT_EQ(plan->needed_bytes, expected);

    const auto moved = test::answer(commands::migrate_library(*w.state, target.string()));
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(w.state->config.snapshot().libraryDir, target.string());
    EXPECT_EQ(tree(old_lib), old_tree) << "the old library is left as it was";

    for (const char* guid : {kAlpha, kBeta}) {
      const fs::path addon = addon_file(target, guid);
      EXPECT_EQ(read_file(addon), std::string(guid) + " at 2.0");
      EXPECT_NE(inode(addon), inode(addon_file(old_lib, guid))) << "the addons are a copy of their own";
      // The installed version's snapshot shares the new copy's file, as it did in the old place.
      EXPECT_EQ(inode(snapshot_file(target, guid, "2.0")), inode(addon));
      const fs::path older = snapshot_file(target, guid, "1.0");
      EXPECT_EQ(read_file(older), std::string(guid) + " at 1.0");
      EXPECT_EQ(inode(older) == inode(snapshot_file(old_lib, guid, "1.0")), same_file_system);
      EXPECT_EQ(fs::read_symlink(profile_link(target, guid)), target / "cache" / "mods" / guid / "1.0")
          << "the profile's link is rebuilt into the new library";
    }

    // The profile activates from the new place with its pinned versions, and nothing is
    // snapshotted again: the cache came along.
    const auto cache_before = tree(target / "cache");
    activate();
    EXPECT_EQ(tree(target / "cache"), cache_before);
    for (const char* guid : {kAlpha, kBeta}) {
      EXPECT_EQ(fs::read_symlink(profile_link(target, guid)), target / "cache" / "mods" / guid / "1.0");
      EXPECT_EQ(read_file(profile_link(target, guid) / "data.pak"), std::string(guid) + " at 1.0");
    }
    EXPECT_EQ(tree(old_lib), old_tree);
  }
};

}  // namespace

TEST_F(LibraryMoveTest, TakesTheWholeLibraryOnOneFileSystem) { move_and_check(w.home.path() / "Moved", true); }

TEST_F(LibraryMoveTest, TakesTheWholeLibraryOntoAnotherFileSystem) {
  test::TmpfsMount disk(8 * 1024 * 1024);
  TW_SKIP_WITHOUT_TMPFS(disk);
  move_and_check(disk.path() / "Moved", false);
}

TEST_F(LibraryMoveTest, ProgressNamesEachStepBelowTheOldLibrary) {
  const std::string target = (w.home.path() / "Moved").string();
  const size_t before = w.events.events().size();
  ASSERT_TRUE(test::answer(commands::migrate_library(*w.state, target)));
  std::vector<std::string> files;
  const auto events = w.events.events();
  for (size_t i = before; i < events.size(); ++i) {
    if (events[i].second["stage"] == "copying") files.push_back(events[i].second["currentFile"]);
  }
  // Copies first (two addons of two files), then the snapshots that link to them (two versions
  // of each), then the profile's links.
  ASSERT_EQ(files.size(), 4u + 8u + 2u);
  EXPECT_TRUE(files[0].starts_with("addons/")) << files[0];
  EXPECT_TRUE(files[4].starts_with("cache/mods/")) << files[4];
  EXPECT_TRUE(files[12].starts_with("profiles/cooks/addons/")) << files[12];
  EXPECT_EQ(events.back().second["stage"], "done");
}

TEST_F(LibraryMoveTest, TakesTheGameAddonsTooWithTheLibrarysCopyWinning) {
  constexpr char kGamma[] = "CCCC0000DDDD3333";  // only in the game's addons
  constexpr char kDelta[] = "DDDD0000EEEE4444";  // only in the library
  put_addon(w.game_root, kGamma, "3.0");
  write_file(w.game_root / (std::string("Mod_") + kGamma) / "sub" / "extra.bin", "gamma extra");
  put_addon(old_lib / "addons", kDelta, "4.0");
  // Alpha is in both: the game's older copy has a file the library's lacks.
  write_file(w.game_root / (std::string("Mod_") + kAlpha) / "old-only.bin", "1.0 leftover");

  const fs::path target = w.home.path() / "Moved";
  const auto plan = app::plan_library_move(*w.state, target.string());
  ASSERT_TRUE(plan) << plan.error();
  // Addons: Alpha, Beta, Delta from the library and Gamma from the game, at a block per file.
  EXPECT_EQ(plan->needed_bytes, (2 + 2 + 2 + 3) * 4096u);
  ASSERT_TRUE(test::answer(commands::migrate_library(*w.state, target.string())));

  EXPECT_EQ(read_file(addon_file(target, kGamma)), std::string(kGamma) + " at 3.0");
  EXPECT_EQ(read_file(target / "addons" / (std::string("Mod_") + kGamma) / "sub" / "extra.bin"), "gamma extra");
  EXPECT_EQ(read_file(addon_file(target, kDelta)), std::string(kDelta) + " at 4.0");
  for (const char* guid : {kAlpha, kBeta}) {
    EXPECT_EQ(read_file(addon_file(target, guid)), std::string(guid) + " at 2.0") << "the library's copy";
    EXPECT_EQ(inode(snapshot_file(target, guid, "2.0")), inode(addon_file(target, guid)));
    EXPECT_EQ(read_file(snapshot_file(target, guid, "1.0")), std::string(guid) + " at 1.0");
    EXPECT_EQ(fs::read_symlink(profile_link(target, guid)), target / "cache" / "mods" / guid / "1.0");
  }
  EXPECT_FALSE(fs::exists(target / "addons" / (std::string("Mod_") + kAlpha) / "old-only.bin"))
      << "the library's copy comes whole, not mixed with the game's";
  EXPECT_EQ(read_file(w.game_root / (std::string("Mod_") + kAlpha) / "old-only.bin"), "1.0 leftover");
}

TEST_F(LibraryMoveTest, RefusesATargetInsideTheLibrary) {
  const auto inside = test::answer(commands::migrate_library(*w.state, (old_lib / "cache" / "x").string()));
  ASSERT_FALSE(inside);
  EXPECT_EQ(inside.error(), app::kDestinationInsideLibraryMessage);
}

TEST(LibraryMoveSpace, AMoveThatDoesNotFitIsRefusedBeforeAnyCopy) {
  test::TmpfsMount disk(1024 * 1024);
  TW_SKIP_WITHOUT_TMPFS(disk);
  ModsWorld w(false);
  write_file(w.game_root / "Big_0123ABCD" / "meta", "{}");
  write_file(w.game_root / "Big_0123ABCD" / "data.pak", std::string(2'000'000, 'x'));
  const fs::path target = disk.path() / "Library";

  const auto plan = test::answer(commands::plan_library_move(*w.state, target.string()));
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ((*plan)["neededBytes"], 4096u + 2'002'944u) << "whole blocks";
  EXPECT_EQ((*plan)["freeBytes"], 1024u * 1024u);
  EXPECT_EQ((*plan)["wholeLibrary"], false);

  const auto moved = test::answer(commands::migrate_library(*w.state, target.string()));
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), "Not enough free space in " + target.string() + ": 1.9 MB needed, 1.0 MB free");
  EXPECT_TRUE(fs::is_empty(disk.path())) << "nothing copied, no folder made";
  EXPECT_EQ(w.state->config.snapshot().libraryDir, std::nullopt);
  const auto events = w.events.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].second["stage"], "error");
  EXPECT_EQ(events[1].second["error"], moved.error());
}

TEST(LibraryMoveSpace, ACutOffMoveRetriedIntoTheSameFolderNeedsRoomOnlyForTheRest) {
  test::TmpfsMount disk(1024 * 1024);
  TW_SKIP_WITHOUT_TMPFS(disk);
  ModsWorld w(false);
  const std::string big(300 * 1024, 'x');  // three of these fit in the megabyte, four do not
  for (const char* name : {"a.pak", "b.pak", "c.pak"}) write_file(w.game_root / "Big_0123ABCD" / name, big);
  const fs::path target = disk.path() / "Library";

  // The move is cut off at its last file (its source is gone when its copy starts), leaving the
  // first two copies behind.
  const fs::path last = w.game_root / "Big_0123ABCD" / "c.pak";
  w.events.on_emit = [&](const Json& p) {
    if (p["stage"] == "copying" && p["current"] == 3) fs::rename(last, w.home.path() / "aside.pak");
  };
  const auto cut = test::answer(commands::migrate_library(*w.state, target.string()));
  ASSERT_FALSE(cut);
  w.events.on_emit = nullptr;
  fs::rename(w.home.path() / "aside.pak", last);
  size_t left = 0;
  for (const auto& e : fs::recursive_directory_iterator(target)) left += e.is_regular_file() ? 1 : 0;
  ASSERT_EQ(left, 2u);
  const auto space = w.state->platform->disk_space(target);
  ASSERT_TRUE(space);
  ASSERT_LT(space->free_bytes, 3 * big.size()) << "the whole move would no longer fit";

  const auto plan = app::plan_library_move(*w.state, target.string());
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ(plan->needed_bytes, big.size()) << "the two copies there are replaced in place";
  const auto retried = test::answer(commands::migrate_library(*w.state, target.string()));
  ASSERT_TRUE(retried) << retried.error();
  for (const char* name : {"a.pak", "b.pak", "c.pak"}) EXPECT_EQ(read_file(target / "addons" / "Big_0123ABCD" / name), big);
  EXPECT_EQ(w.state->config.snapshot().libraryDir, target.string());
}

TEST(LibraryMoveSpace, SizesReadAsAPlayerReadsThem) {
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0 B"},          {1023, "1023 B"},           {1024, "1.0 KB"},
      {1536, "1.5 KB"},    {5 * 1024 * 1024, "5.0 MB"}, {3ull * 1024 * 1024 * 1024 / 2, "1.50 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(app::format_size(bytes), text) << bytes;
}
