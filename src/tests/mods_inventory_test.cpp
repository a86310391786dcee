#include <gtest/gtest.h>

#include <algorithm>

#include "command_test_support.hpp"
#include "app/library/inventory.hpp"
#include "tw/core/addons.hpp"
#include "commands/mods.hpp"
#include "mods_fixture.hpp"

using namespace tw;
using test::ModsWorld;
using test::meta_json;
using test::write_file;
namespace fs = std::filesystem;

namespace {

const app::LocalMod* by_guid(const std::vector<app::LocalMod>& mods, const std::string& guid) {
  const auto it = std::find_if(mods.begin(), mods.end(), [&](const auto& m) { return m.guid == guid; });
  return it == mods.end() ? nullptr : &*it;
}

std::vector<std::string> names(const std::vector<app::LocalMod>& mods) {
  std::vector<std::string> out;
  for (const auto& m : mods) out.push_back(m.name);
  return out;
}

}  // namespace

TEST(ModsInventory, MergesRootsPreferringTheLibraryAndSkipsNonAddons) {
  ModsWorld w;
  write_file(w.game_root / "Shared_AAAAAAAA00000001" / "meta", meta_json("AAAAAAAA00000001", "Shared in game"));
  write_file(w.library / "addons" / "Shared_aaaaaaaa00000001" / "meta", meta_json("aaaaaaaa00000001", "Shared in library"));
  write_file(w.game_root / "GameOnly_BBBBBBBB00000002" / "data.pak", "12345");
  // A quarantined copy whose name would otherwise still split into a GUID.
  write_file(w.library / "addons" / "Old.corrupt-1_CCCCCCCC00000003" / "meta", meta_json("CCCCCCCC00000003", "Old"));
  write_file(w.game_root / "File_DDDDDDDD00000004", "not a directory");
  write_file(w.game_root / "notes" / "meta", meta_json("EEEEEEEE00000005", "Not an addon name"));
  // A link to an addon kept elsewhere is followed.
  write_file(w.home.path() / "elsewhere" / "Linked_FFFFFFFF00000006" / "meta", meta_json("FFFFFFFF00000006", "Linked"));
  fs::create_directory_symlink(w.home.path() / "elsewhere" / "Linked_FFFFFFFF00000006",
                               w.game_root / "Linked_FFFFFFFF00000006");

  const auto mods = app::scan_inventory(*w.state);
  EXPECT_EQ(names(mods), (std::vector<std::string>{"GameOnly", "Linked", "Shared in library"}));
  const auto* shared = by_guid(mods, "AAAAAAAA00000001");
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->source, "library");
  EXPECT_EQ(shared->dirPath, (w.library / "addons" / "Shared_aaaaaaaa00000001").string());
  const auto* game_only = by_guid(mods, "BBBBBBBB00000002");
  ASSERT_NE(game_only, nullptr);
  EXPECT_EQ(game_only->source, "game");
  EXPECT_EQ(game_only->sizeBytes, 5u) << "no meta: the bytes on disk";
  const auto* linked = by_guid(mods, "FFFFFFFF00000006");
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(linked->dirPath, (w.game_root / "Linked_FFFFFFFF00000006").string());
}

TEST(ModsInventory, LaterDirectoryWinsWithinOneRoot) {
  ModsWorld w;
  const fs::path root = w.library / "addons";
  write_file(root / "First_0123ABCD" / "meta", meta_json("0123ABCD", "First copy"));
  write_file(root / "Second_0123abcd" / "meta", meta_json("0123abcd", "Second copy"));
  const auto order = test::listing_order(root);
  const std::string later = order.back() == "First_0123ABCD" ? "First copy" : "Second copy";
  const auto mods = app::scan_inventory(*w.state);
  ASSERT_EQ(mods.size(), 1u);
  EXPECT_EQ(mods[0].name, later);
  EXPECT_EQ(mods[0].guid, "0123ABCD");
}

TEST(ModsInventory, SortsByUnicodeLowerCaseName) {
  ModsWorld w;
  const char* names_in[] = {"beta", "Alpha", "\xC3\x84rger", "alpha2", "zulu"};
  int n = 0;
  for (const char* name : names_in) {
    const std::string guid = "1000000" + std::to_string(++n);
    write_file(w.game_root / ("m_" + guid) / "meta", meta_json(guid, name));
  }
  // "ärger" sorts after "zulu": lower case first, then bytes (0xC3 > 'z').
  EXPECT_EQ(names(app::scan_inventory(*w.state)),
            (std::vector<std::string>{"Alpha", "alpha2", "beta", "zulu", "\xC3\x84rger"}));
}

TEST(ModsInventory, CachedVersionsSortedByBytes) {
  ModsWorld w;
  write_file(w.game_root / "Cached_0123ABCD" / "meta", meta_json("0123abcd", "Cached"));
  write_file(w.game_root / "Plain_4567ABCD" / "meta", meta_json("4567ABCD", "Plain"));
  const fs::path cache = w.library / "cache" / "mods" / "0123ABCD";
  for (const char* v : {"a", "1.2.0", "B", "1.10.0"}) fs::create_directories(cache / v);
  write_file(cache / "notes.txt", "not a version");

  const auto mods = app::scan_inventory(*w.state);
  EXPECT_EQ(by_guid(mods, "0123ABCD")->versionsCached, (std::vector<std::string>{"1.10.0", "1.2.0", "B", "a"}));
  EXPECT_TRUE(by_guid(mods, "4567ABCD")->versionsCached.empty());

  ModsWorld no_library(false);
  write_file(no_library.game_root / "Cached_0123ABCD" / "meta", meta_json("0123ABCD", "Cached"));
  fs::create_directories(no_library.library / "cache" / "mods" / "0123ABCD" / "1.0.0");
  EXPECT_TRUE(app::scan_inventory(*no_library.state).at(0).versionsCached.empty());
}

TEST(ModsInventory, GuidFromMetaNeverLeavesTheCacheFolder) {
  ModsWorld w;
  // Joined blindly, the id ".." would list <library>/cache and report "mods" as a version.
  write_file(w.game_root / "Sneaky_0123ABCD" / "meta", meta_json("..", "Sneaky"));
  fs::create_directories(w.library / "cache" / "mods");
  const auto mods = app::scan_inventory(*w.state);
  ASSERT_EQ(mods.size(), 1u);
  EXPECT_EQ(mods[0].guid, "..");
  EXPECT_TRUE(mods[0].versionsCached.empty());
}

TEST(ModsInventory, FlagsFromTheFirstUserFolderThatHasTheFile) {
  ModsWorld w;
  for (const char* g : {"00000000000000A1", "00000000000000A2", "00000000000000A3", "00000000000000A4"}) {
    write_file(w.game_root / (std::string("M_") + g) / "meta", meta_json(g, g));
  }
  fs::create_directories(w.save_dir / "app1874880_user_one");
  fs::create_directories(w.save_dir / "app1874880_user_two");
  fs::create_directories(w.save_dir / "app1874880_use");  // one letter short of the prefix
  fs::create_directories(w.save_dir / "other");
  std::vector<fs::path> users;
  for (const auto& name : test::listing_order(w.save_dir)) {
    if (name.starts_with("app1874880_user")) users.push_back(w.save_dir / name);
  }
  ASSERT_EQ(users.size(), 2u);
  // A1 only in the second folder; A2 in both (the first wins); A3 malformed; A4 with a BOM.
  write_file(users[1] / "workshop" / "I00000000000000A1.json", R"({"m_bIsEnabled": false})");
  write_file(users[0] / "workshop" / "I00000000000000A2.json", R"({"m_bIsEnabled": true, "m_bIsFavorite": "yes"})");
  write_file(users[1] / "workshop" / "I00000000000000A2.json", R"({"m_bIsEnabled": false, "m_bIsFavorite": true})");
  write_file(users[0] / "workshop" / "I00000000000000A3.json", R"({"m_bIsEnabled": false,})");
  write_file(w.save_dir / "app1874880_use" / "workshop" / "I00000000000000A4.json", R"({"m_bIsEnabled": false})");
  write_file(users[1] / "workshop" / "I00000000000000A4.json", "\xEF\xBB\xBF{\"m_bIsFavorite\": true, \"m_bIsEnabled\": true}");

  const auto mods = app::scan_inventory(*w.state);
  struct Expect {
    const char* guid;
    std::optional<bool> enabled, favorite;
  } expected[] = {
      {"00000000000000A1", false, std::nullopt},
      {"00000000000000A2", true, std::nullopt},
      {"00000000000000A3", std::nullopt, std::nullopt},
      {"00000000000000A4", true, true},
  };
  for (const auto& e : expected) {
    const auto* mod = by_guid(mods, e.guid);
    ASSERT_NE(mod, nullptr) << e.guid;
    EXPECT_EQ(mod->enabled, e.enabled) << e.guid;
    EXPECT_EQ(mod->favorite, e.favorite) << e.guid;
  }
}

TEST(ModsInventory, RootsComeFromSteamSlotThenDocuments) {
  ModsWorld w;
  EXPECT_EQ(app::game_addons_dir(*w.state), w.game_root);
  EXPECT_EQ(app::library_addons_dir(*w.state), w.library / "addons");

  const fs::path steam_addons = w.home.path() / "SteamAddons" / "addons";
  write_file(steam_addons / "FromSteam_0123ABCD" / "meta", meta_json("0123ABCD", "From Steam"));
  write_file(w.game_root / "FromDocs_4567ABCD" / "meta", meta_json("4567ABCD", "From Documents"));
  app::SteamInfo info;
  info.steamExe = "/steam/steam.sh";
  info.defaultAddonsDir = steam_addons.string();
  w.state->steam.set(info);
  EXPECT_EQ(app::game_addons_dir(*w.state), steam_addons);
  EXPECT_EQ(names(app::scan_inventory(*w.state)), std::vector<std::string>{"From Steam"});
}

TEST(ModsInventory, NothingKnownGivesAnEmptyList) {
  ModsWorld w(false);
  w.platform().documents.reset();
  EXPECT_EQ(app::game_addons_dir(*w.state), std::nullopt);
  EXPECT_EQ(app::library_addons_dir(*w.state), std::nullopt);
  const auto result = test::answer(commands::scan_local_mods(*w.state));
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, Json::array());
}

TEST(ModsInventory, LocalModJsonShape) {
  ModsWorld w;
  const fs::path dir = w.game_root / "Kitchen_5AB1C2D3E4F50617";
  write_file(dir / "meta", R"({"meta":{"id":"5ab1c2d3e4f50617","name":"Field Kitchen","summary":"Soup.",
    "versions":[{"version":"1.2.3","corrupted":false,
      "dependencies":[{"assetId":"5965550f24a0c152","assetName":"Base","version":"1.0.0"}],
      "package":{"totalSize":2048,"files":[{"name":"data.pak","filePath":"x/data.pak","size":2048,
        "downloadedSize":1024,"isDownloaded":false,"isCorrupted":true}]}}]}})");
  fs::create_directories(w.save_dir / "app1874880_user1" / "workshop");
  write_file(w.save_dir / "app1874880_user1" / "workshop" / "I5AB1C2D3E4F50617.json", R"({"m_bIsEnabled": true})");
  const auto result = test::answer(commands::scan_local_mods(*w.state));
  ASSERT_TRUE(result);
  const Json expected = Json::parse(R"([{"guid":"5AB1C2D3E4F50617","name":"Field Kitchen","summary":"Soup.",
    "version":"1.2.3","versionsCached":[],"sizeBytes":2048,"dependencies":["5965550F24A0C152"],
    "files":[{"name":"data.pak","size":2048,"isDownloaded":false,"isCorrupted":true}],
    "dirPath":")" + dir.string() + R"(","enabled":true,"favorite":null,"corrupted":true,"source":"game","warnings":[],"lastCheck":null}])");
  EXPECT_EQ(result->dump(), expected.dump());
}

// A project file or meta of hundreds of megabytes (a sparse one costs no disk) is not read on
// every scan: the addon is listed from its directory name, with a warning that names the file.
// A file right at the bound is still read.
TEST(ModsInventory, OversizedDescriptiveFilesAreNotReadAndNamed) {
  ModsWorld w;
  const fs::path big = w.game_root / "Big_5AB1C2D3E4F50617";
  write_file(big / "addon.gproj", "TITLE \"Not read\"\n");
  fs::resize_file(big / "addon.gproj", uint64_t{256} << 20);
  write_file(big / "meta", R"({"meta":{"id":"5ab1c2d3e4f50617","name":"Not read either"}})");
  fs::resize_file(big / "meta", core::kMaxMetaBytes + 1);
  const fs::path edge = w.game_root / "Edge_6AB1C2D3E4F50617";
  const std::string title = "TITLE \"Edge Title\"";
  write_file(edge / "addon.gproj", title + std::string(core::kMaxGprojBytes - title.size(), ' '));

  const auto mods = app::scan_inventory(*w.state);
  ASSERT_EQ(mods.size(), 2u);
  EXPECT_EQ(mods[0].name, "Big");
  EXPECT_EQ(mods[0].warnings, (std::vector<std::string>{"meta is larger than 16 MiB; not read",
                                                        "addon.gproj is larger than 1 MiB; not read"}));
  EXPECT_EQ(mods[1].name, "Edge Title");
  EXPECT_TRUE(mods[1].warnings.empty());
}
