#include "app/steam/steam_detect.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "fake_platform.hpp"
#include "tw/testing/temp_dir.hpp"

namespace fs = std::filesystem;
using tw::app::detect_steam_info;
using tw::app::steam_library_folders;
using tw::test::TempDir;
using tw::test::write_file;

namespace {

std::string library_entry(const std::string& key, const fs::path& path) {
  return "\t\"" + key + "\"\n\t{\n\t\t\"path\"\t\t\"" + path.string() + "\"\n\t\t\"apps\" { \"1874880\" \"123\" }\n\t}\n";
}

struct SteamTree {
  TempDir home;
  fs::path root = home.path() / "Steam";
  tw::platform::FakePlatform platform;

  SteamTree() {
    write_file(root / "steam.sh", "#!/bin/sh\n");
    platform.steam = root;
    platform.documents = home.path() / "Documents";
  }
  void libraries(const std::string& body) {
    write_file(root / "steamapps" / "libraryfolders.vdf", "\"libraryfolders\"\n{\n" + body + "}\n");
  }
  static void install_manifest(const fs::path& library, const std::string& build) {
    write_file(library / "steamapps" / "appmanifest_1874880.acf",
               "\"AppState\"\n{\n\t\"appid\"\t\t\"1874880\"\n\t\"buildid\"\t\t\"" + build + "\"\n}\n");
  }
  static void install_game(const fs::path& library, const std::string& build) {
    install_manifest(library, build);
    write_file(library / "steamapps" / "common" / "Arma Reforger" / "ArmaReforgerSteam.exe", "MZ");
  }
};

}  // namespace

TEST(SteamDetect, NotFoundWithoutRootOrClient) {
  SteamTree t;
  t.platform.steam.reset();
  EXPECT_FALSE(detect_steam_info(t.platform));
  t.platform.steam = t.root;
  fs::remove(t.root / "steam.sh");
  SteamTree::install_game(t.root, "1");
  EXPECT_FALSE(detect_steam_info(t.platform)) << "no client means not found, even with the game installed";
}

TEST(SteamDetect, LibraryOrderByKeyBytesSkipsLettersAndRepeats) {
  SteamTree t;
  const fs::path a = t.home.path() / "libA", b = t.home.path() / "libB", c = t.home.path() / "libC",
                 d = t.home.path() / "libD";
  t.libraries(library_entry("2", d) + library_entry("0", a) + library_entry("10", c) + library_entry("1", b) +
              library_entry("x1", t.home.path() / "letters") + library_entry("3", t.root) +
              "\t\"4\"\t\"" + a.string() + "\"\n" + "\t\"5\"\t\"" + (t.home.path() / "old").string() + "\"\n" +
              "\t\"6\" { \"label\" \"no path\" }\n");
  const auto libs = steam_library_folders(t.root);
  const std::vector<fs::path> expected{t.root, a, b, c, d, t.home.path() / "old"};
  EXPECT_EQ(libs, expected);
}

TEST(SteamDetect, OlderCapitalisedBlockAndBrokenFile) {
  SteamTree t;
  write_file(t.root / "steamapps" / "libraryfolders.vdf",
             "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\" \"1\"\n\t\"1\" \"/mnt/games\"\n}\n");
  EXPECT_EQ(steam_library_folders(t.root), (std::vector<fs::path>{t.root, "/mnt/games"}));
  write_file(t.root / "steamapps" / "libraryfolders.vdf", "\"libraryfolders\" { \"1\" \"unterminated");
  EXPECT_EQ(steam_library_folders(t.root), (std::vector<fs::path>{t.root}));
}

TEST(SteamDetect, FirstManifestWinsEvenWithoutTheExecutable) {
  SteamTree t;
  const fs::path l1 = t.home.path() / "lib1", l2 = t.home.path() / "lib2";
  t.libraries(library_entry("1", l1) + library_entry("2", l2));
  SteamTree::install_manifest(l1, "111");
  SteamTree::install_game(l2, "222");
  const auto info = detect_steam_info(t.platform);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->steamExe, (t.root / "steam.sh").string());
  EXPECT_EQ(info->gamePath, std::nullopt);
  EXPECT_EQ(info->gameBuild, "111");
}

TEST(SteamDetect, FullInstallGivesPathBuildAndAddonsDir) {
  SteamTree t;
  const fs::path lib = t.home.path() / "games";
  t.libraries(library_entry("0", t.root) + library_entry("1", lib));
  SteamTree::install_game(lib, "17123456");
  const auto info = detect_steam_info(t.platform);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->gamePath, (lib / "steamapps" / "common" / "Arma Reforger").string());
  EXPECT_EQ(info->gameBuild, "17123456");
  EXPECT_EQ(info->defaultAddonsDir, (t.home.path() / "Documents" / "My Games" / "ArmaReforger" / "addons").string());
  t.platform.documents.reset();
  EXPECT_EQ(detect_steam_info(t.platform)->defaultAddonsDir, std::nullopt);
}

TEST(SteamDetect, ManifestWithoutStringBuildId) {
  SteamTree t;
  write_file(t.root / "steamapps" / "appmanifest_1874880.acf", "\"AppState\" { \"buildid\" { } }");
  const auto info = detect_steam_info(t.platform);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->gameBuild, std::nullopt);
}

TEST(SteamDetect, PersonaName) {
  struct Case {
    const char* users;
    std::optional<std::string> expected;
  } cases[] = {
      {"\"2\" { \"PersonaName\" \"Second\" } \"1\" { \"PersonaName\" \"First\" }", "First"},
      {"\"1\" { \"PersonaName\" \"A\" } \"2\" { \"PersonaName\" \"B\" \"MostRecent\" \"1\" }", "B"},
      {"\"1\" { \"PersonaName\" \"A\" } \"2\" { \"PersonaName\" \"B\" \"mostrecent\" \"1\" }", "B"},
      {"\"1\" { \"PersonaName\" \"A\" } \"2\" { \"MostRecent\" \"1\" }", std::nullopt},
      {"\"1\" { \"PersonaName\" \"A\" \"MostRecent\" \"0\" } \"2\" \"str\"", "A"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SteamTree t;
    write_file(t.root / "config" / "loginusers.vdf", std::string("\"users\" { ") + c.users + " }");
    const auto info = detect_steam_info(t.platform);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->personaName, c.expected) << c.users;
  }
}
