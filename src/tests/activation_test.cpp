#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <set>
#include <thread>

#include "app/profiles/activation.hpp"
#include "app/library/version_cache.hpp"
#include "bridge/dispatcher.hpp"
#include "commands/profiles.hpp"
#include "mods_fixture.hpp"
#include "tmpfs_mount.hpp"

namespace tw::app {
namespace {

namespace fs = std::filesystem;
using test::ModsWorld;

// An addon directory with a meta file (no version when `version` is empty) and a small tree:
// a file at the top, one in a sub-folder and a symbolic link that points out of the addon.
fs::path make_addon(const fs::path& root, const std::string& dir_name, const std::string& id,
                    const std::string& name, const std::string& version) {
  const fs::path dir = root / dir_name;
  test::write_file(dir / "meta", version.empty() ? R"({"meta":{"id":")" + id + R"(","name":")" + name +
                                                       R"(","versions":[]}})"
                                                 : test::meta_json(id, name, version, 100));
  test::write_file(dir / "data.pak", dir_name + " data");
  test::write_file(dir / "sub" / "deep.bin", "deep");
  fs::create_directory_symlink("/nonexistent-outside", dir / "outside");
  return dir;
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    names.insert(it->path().filename().string());
  }
  return names;
}

class ActivationTest : public ::testing::Test {
 protected:
  ModsWorld w;
  fs::path cache = w.library / "cache" / "mods";
  fs::path lib_addons = w.library / "addons";

  fs::path profile_dir(const std::string& id) const { return w.library / "profiles" / id / "addons"; }

  void store(std::vector<Profile> profiles) { ASSERT_TRUE(w.state->profiles.write(profiles)); }

  ActivationReport activate(const std::string& id) {
    auto report = activate_profile(*w.state, id);
    EXPECT_TRUE(report) << report.error();
    return report ? *report : ActivationReport{};
  }

  // The snapshot is a copy of `source` made of hard links (links inside kept as links).
  static void expect_snapshot_of(const fs::path& snapshot, const fs::path& source) {
    ASSERT_TRUE(fs::is_directory(snapshot)) << snapshot;
    EXPECT_EQ(names_in(snapshot), names_in(source));
    EXPECT_TRUE(fs::equivalent(snapshot / "data.pak", source / "data.pak"));
    EXPECT_TRUE(fs::equivalent(snapshot / "sub" / "deep.bin", source / "sub" / "deep.bin"));
    EXPECT_FALSE(fs::is_symlink(snapshot / "sub"));
    EXPECT_TRUE(fs::is_symlink(snapshot / "outside"));
    EXPECT_EQ(fs::read_symlink(snapshot / "outside"), "/nonexistent-outside");
  }
};

TEST_F(ActivationTest, LinksEachModToItsPinnedOrInstalledVersionAndFillsTheCache) {
  // Installed: Alpha in both roots (the library wins), Beta 1.3.0 with 1.2.0 cached, Gamma,
  // a quarantined Delta, an unversioned Eta and Zeta (not in the profile).
  const fs::path alpha_game = make_addon(w.game_root, "Alpha_AAAA0000BBBB1111", "AAAA0000BBBB1111", "Alpha", "1.0");
  const fs::path alpha_lib = make_addon(lib_addons, "Alpha_AAAA0000BBBB1111", "AAAA0000BBBB1111", "Alpha", "1.1");
  const fs::path beta = make_addon(w.game_root, "Beta_BBBB0000CCCC2222", "BBBB0000CCCC2222", "Beta", "1.3.0");
  const fs::path gamma = make_addon(lib_addons, "Gamma_CCCC0000DDDD3333", "CCCC0000DDDD3333", "Gamma", "2.0");
  make_addon(lib_addons, "Delta_DDDD0000EEEE4444.corrupt-1700000000", "DDDD0000EEEE4444", "Delta", "1.0");
  const fs::path eta = make_addon(w.game_root, "Eta_EEEE0000FFFF5555", "EEEE0000FFFF5555", "Eta", "");
  const fs::path zeta = make_addon(w.game_root, "Zeta_FFFF0000AAAA6666", "FFFF0000AAAA6666", "Zeta", "0.1");
  test::write_file(cache / "BBBB0000CCCC2222" / "1.2.0" / "old.pak", "old");
  test::write_file(cache / "1A2B3C4D5E6F7081" / "0.9" / "night.pak", "night");

  const std::vector<ProfileMod> mods = {
      {"aaaa0000bbbb1111", "Alpha", std::nullopt},
      {"BBBB0000CCCC2222", "Beta", "1.2.0"},
      {"CCCC0000DDDD3333", "Gamma", "9.9"},  // not cached: the installed 2.0, no warning
      {"1a2b3c4d5e6f7081", "Night Ops: Lighting", "0.9"},
      {"DDDD0000EEEE4444", "Delta", std::nullopt},
      {"9999000099990000", "Nowhere", "3"},
      {"EEEE0000FFFF5555", "Eta", std::nullopt},
  };
  store({{.id = "p1", .name = "Unit", .mods = mods}});

  const ActivationReport report = activate("p1");
  EXPECT_EQ(report.profileId, "p1");
  EXPECT_EQ(report.linked, 5u);
  EXPECT_EQ(report.copied, 0u);
  EXPECT_EQ(report.missing, (std::vector<ProfileMod>{mods[4], mods[5]}));
  EXPECT_EQ(report.warnings, std::vector<std::string>{});

  const fs::path p = profile_dir("p1");
  const std::map<std::string, fs::path> links = {
      {"Alpha_AAAA0000BBBB1111", alpha_lib},
      {"Beta_BBBB0000CCCC2222", cache / "BBBB0000CCCC2222" / "1.2.0"},
      {"Gamma_CCCC0000DDDD3333", gamma},
      {"Night_Ops__Lighting_1A2B3C4D5E6F7081", cache / "1A2B3C4D5E6F7081" / "0.9"},
      {"Eta_EEEE0000FFFF5555", eta},
  };
  std::set<std::string> expected_names;
  for (const auto& [name, target] : links) {
    expected_names.insert(name);
    ASSERT_TRUE(fs::is_symlink(p / name)) << name;
    EXPECT_EQ(fs::read_symlink(p / name), fs::absolute(target)) << name;
  }
  EXPECT_EQ(names_in(p), expected_names);

  // Every installed version was snapshot, whether in the profile or not; the game's Alpha 1.0
  // lost to the library's 1.1, and nothing unversioned or quarantined was taken.
  expect_snapshot_of(cache / "AAAA0000BBBB1111" / "1.1", alpha_lib);
  expect_snapshot_of(cache / "BBBB0000CCCC2222" / "1.3.0", beta);
  expect_snapshot_of(cache / "CCCC0000DDDD3333" / "2.0", gamma);
  expect_snapshot_of(cache / "FFFF0000AAAA6666" / "0.1", zeta);
  EXPECT_EQ(names_in(cache), (std::set<std::string>{"1A2B3C4D5E6F7081", "AAAA0000BBBB1111", "BBBB0000CCCC2222",
                                                     "CCCC0000DDDD3333", "FFFF0000AAAA6666"}));
  EXPECT_EQ(names_in(cache / "AAAA0000BBBB1111"), std::set<std::string>{"1.1"});
  EXPECT_TRUE(fs::exists(alpha_game));

  EXPECT_EQ(w.state->config.snapshot().activeProfileId, "p1");
  EXPECT_EQ(Json::parse(test::read_file(w.config_dir / "config.json"))["activeProfileId"], "p1");
}

TEST_F(ActivationTest, ActivatingAgainMakesNoSnapshotAndReplacesOnlyWhatLinksCanRemove) {
  make_addon(w.game_root, "Alpha_AAAA0000BBBB1111", "AAAA0000BBBB1111", "Alpha", "1.0");
  make_addon(lib_addons, "Beta_BBBB0000CCCC2222", "BBBB0000CCCC2222", "Beta", "2.0");
  store({{.id = "p1", .name = "P", .mods = {{"AAAA0000BBBB1111", "Alpha", std::nullopt},
                                           {"BBBB0000CCCC2222", "Beta", "2.0"}}}});
  const ActivationReport first = activate("p1");
  EXPECT_EQ(first.linked, 2u);
  const fs::path p = profile_dir("p1");
  const auto links_before = names_in(p);
  const auto beta_target = fs::read_symlink(p / "Beta_BBBB0000CCCC2222");

  // Left behind by hand: a file, an empty folder, a link elsewhere, a folder with content, and
  // a mod's own name pointing at the wrong place. Links and the empty folder go.
  const auto alpha_target = fs::read_symlink(p / "Alpha_AAAA0000BBBB1111");
  fs::remove(p / "Alpha_AAAA0000BBBB1111");
  fs::create_directory_symlink(w.library, p / "Alpha_AAAA0000BBBB1111");
  test::write_file(p / "stray.txt", "x");
  fs::create_directory(p / "EmptyDir");
  fs::create_directory_symlink(w.home.path(), p / "OldLink");
  test::write_file(p / "Kept" / "inside.txt", "mine");

  int hard_links = 0;
  w.platform().hard_link_hook = [&](const fs::path&, const fs::path&) -> std::optional<std::string> {
    ++hard_links;
    return std::nullopt;
  };
  const ActivationReport second = activate("p1");
  EXPECT_EQ(hard_links, 0) << "every snapshot was already in place";
  EXPECT_EQ(second.linked, 2u);
  EXPECT_TRUE(second.warnings.empty());
  auto expected = links_before;
  expected.insert("Kept");
  expected.insert("stray.txt");  // a file is the player's: only links are the launcher's to remove
  EXPECT_EQ(test::read_file(p / "stray.txt"), "x");
  EXPECT_EQ(names_in(p), expected);
  EXPECT_EQ(test::read_file(p / "Kept" / "inside.txt"), "mine");
  EXPECT_EQ(fs::read_symlink(p / "Beta_BBBB0000CCCC2222"), beta_target);
  EXPECT_EQ(fs::read_symlink(p / "Alpha_AAAA0000BBBB1111"), alpha_target);
  EXPECT_TRUE(fs::exists(w.home.path())) << "removing a link never touches its target";
}

TEST_F(ActivationTest, EmptyProfileAndTheCommandsFailures) {
  store({{.id = "empty", .name = "Vanilla"}, {.id = "p2", .name = "Other"}});
  const ActivationReport report = activate("empty");
  EXPECT_EQ(to_json(report).dump(), R"({"profileId":"empty","linked":0,"copied":0,"missing":[],"warnings":[]})");
  EXPECT_TRUE(fs::is_directory(profile_dir("empty")));
  EXPECT_TRUE(names_in(profile_dir("empty")).empty());
  EXPECT_EQ(w.state->config.snapshot().activeProfileId, "empty");

  EXPECT_EQ(activate_profile(*w.state, "EMPTY").error(), "Profile not found.");

  // The configuration cannot be written: the links stay and the new id stays in memory.
  fs::create_directories(w.config_dir / "config.json.tmp" / "inside");
  const auto unsaved = activate_profile(*w.state, "p2");
  ASSERT_FALSE(unsaved);
  EXPECT_TRUE(unsaved.error().starts_with("Could not write config: ")) << unsaved.error();
  EXPECT_TRUE(fs::is_directory(profile_dir("p2")));
  EXPECT_EQ(w.state->config.snapshot().activeProfileId, "p2");
  fs::remove_all(w.config_dir / "config.json.tmp");

  test::write_file(w.home.path() / "blocker", "x");
  ASSERT_TRUE(w.state->config.update([&](AppConfig& c) { c.libraryDir = (w.home.path() / "blocker").string(); }));
  EXPECT_EQ(activate_profile(*w.state, "empty").error(),
            "Cannot create profile addons dir (" + std::make_error_code(std::errc::not_a_directory).message() + ")");

  ASSERT_TRUE(w.state->config.update([&](AppConfig& c) { c.libraryDir.reset(); }));
  EXPECT_EQ(activate_profile(*w.state, "empty").error(), "Set a mod library directory first (Settings → Library).");
}

TEST_F(ActivationTest, TwoModsUnderOneLinkNameWarnAfterTheSnapshotFailures) {
  make_addon(w.game_root, "Alpha_AAAA0000BBBB1111", "AAAA0000BBBB1111", "Alpha", "1.0");
  make_addon(w.game_root, "Beta_BBBB0000CCCC2222", "BBBB0000CCCC2222", "Beta", "2.0");
  test::write_file(cache / "AAAA0000BBBB1111" / "0.5" / "x", "x");
  store({{.id = "p", .name = "P", .mods = {{"AAAA0000BBBB1111", "Alpha", "0.5"},
                                          {"aaaa0000bbbb1111", "Alpha again", std::nullopt},
                                          {"BBBB0000CCCC2222", "Beta", std::nullopt}}}});
  // Beta's snapshot fails half way; Alpha's is made.
  w.platform().hard_link_hook = [](const fs::path& from, const fs::path&) -> std::optional<std::string> {
    if (from.filename() == "deep.bin" && from.string().find("Beta_") != std::string::npos) return "disk on fire";
    return std::nullopt;
  };
  const ActivationReport report = activate("p");
  EXPECT_EQ(report.linked, 2u);
  EXPECT_EQ(report.warnings,
            (std::vector<std::string>{"Cache snapshot failed for BBBB0000CCCC2222 (disk on fire)",
                                      "Link failed for Alpha again (" +
                                          std::make_error_code(std::errc::file_exists).message() + ")"}));
  EXPECT_EQ(fs::read_symlink(profile_dir("p") / "Alpha_AAAA0000BBBB1111"),
            fs::absolute(cache / "AAAA0000BBBB1111" / "0.5"))
      << "the first mod keeps the name";
  EXPECT_FALSE(fs::exists(cache / "BBBB0000CCCC2222")) << "a failed snapshot leaves nothing in the cache";
  EXPECT_TRUE(fs::exists(cache / "AAAA0000BBBB1111" / "1.0" / "sub" / "deep.bin"));
  EXPECT_EQ(names_in(cache), (std::set<std::string>{"AAAA0000BBBB1111"}));

  // The next activation tries the failed one again.
  w.platform().hard_link_hook = nullptr;
  EXPECT_EQ(activate("p").warnings.size(), 1u);
  EXPECT_TRUE(fs::exists(cache / "BBBB0000CCCC2222" / "2.0" / "sub" / "deep.bin"));
}

TEST_F(ActivationTest, ALeftoverOfAnInterruptedSnapshotIsNeverTakenForACachedVersion) {
  const fs::path alpha = make_addon(w.game_root, "Alpha_AAAA0000BBBB1111", "AAAA0000BBBB1111", "Alpha", "1.0");
  test::write_file(cache / ".partial" / "half-written", "x");
  store({{.id = "p", .name = "P"}});
  EXPECT_TRUE(activate("p").warnings.empty());
  expect_snapshot_of(cache / "AAAA0000BBBB1111" / "1.0", alpha);
  EXPECT_FALSE(fs::exists(cache / "AAAA0000BBBB1111" / "1.0" / "half-written"));
  EXPECT_FALSE(fs::exists(cache / ".partial"));
}

TEST_F(ActivationTest, AFullDiskEndsWithAnErrorAndLeavesTheProfileAndCacheAsTheyWere) {
  test::TmpfsMount disk(1024 * 1024);
  TW_SKIP_WITHOUT_TMPFS(disk);
  fs::create_directory_symlink(disk.path(), w.library);  // the library lives on the small disk
  make_addon(w.game_root, "Alpha_AAAA0000BBBB1111", "AAAA0000BBBB1111", "Alpha", "1.0");
  store({{.id = "p", .name = "P", .mods = {{"AAAA0000BBBB1111", "Alpha", std::nullopt}}}});
  activate("p");
  const fs::path link = profile_dir("p") / "Alpha_AAAA0000BBBB1111";
  const fs::path before = fs::read_symlink(link);

  // A second mod to link and to snapshot, then no room left.
  make_addon(w.game_root, "Beta_BBBB0000CCCC2222", "BBBB0000CCCC2222", "Beta", "2.0");
  store({{.id = "p", .name = "P",
          .mods = {{"AAAA0000BBBB1111", "Alpha", std::nullopt}, {"BBBB0000CCCC2222", "Beta", std::nullopt}}}});
  disk.fill();
  const auto refused = activate_profile(*w.state, "p");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Not enough free space in " + w.library.string() + ": 12.0 KB needed, "))
      << refused.error();
  EXPECT_EQ(names_in(profile_dir("p")), (std::set<std::string>{"Alpha_AAAA0000BBBB1111"}));
  EXPECT_EQ(fs::read_symlink(link), before);
  EXPECT_EQ(names_in(cache), (std::set<std::string>{"AAAA0000BBBB1111"})) << "no snapshot begun";
}

TEST_F(ActivationTest, SnapshotsThatAllFailLeaveNoStagingFolder) {
  make_addon(w.game_root, "Alpha_AAAA0000BBBB1111", "AAAA0000BBBB1111", "Alpha", "1.0");
  store({{.id = "p", .name = "P"}});
  w.platform().hard_link_hook = [](const fs::path&, const fs::path&) -> std::optional<std::string> {
    return "No space left on device";
  };
  EXPECT_EQ(activate("p").warnings,
            std::vector<std::string>{"Cache snapshot failed for AAAA0000BBBB1111 (No space left on device)"});
  EXPECT_FALSE(fs::exists(cache / ".partial"));
  EXPECT_FALSE(fs::exists(cache / "AAAA0000BBBB1111"));
}

TEST_F(ActivationTest, OutsideNamesNeverReachOutOfTheLibrary) {
  // Profile ids that are not one plain folder name are refused before anything is made.
  for (const char* id : {"..", ".", "../../escape", "a/b", "c:\\x", ""}) {
    store({{.id = id, .name = "Evil"}});
    EXPECT_EQ(activate_profile(*w.state, id).error(), "Profile id cannot be used as a folder name.") << id;
  }
  EXPECT_FALSE(fs::exists(w.library / "profiles"));
  EXPECT_FALSE(fs::exists(w.home.path() / "escape"));

  // Meta files whose id or version would climb out of the cache get no snapshot but a warning.
  make_addon(w.game_root, "Evil_0123ABCD", "../../../ESCAPED", "Evil", "1.0");
  make_addon(w.game_root, "Sly_4567ABCD", "4567ABCD", "Sly", "../../../../sly-escaped");
  // A pinned version that climbs out points at a real folder: it must not be linked.
  fs::create_directories(w.home.path() / "pinned-outside");
  make_addon(w.game_root, "Good_89ABCDEF", "89ABCDEF", "Good", "1.0");
  store({{.id = "p", .name = "P", .mods = {{"89ABCDEF", "Good", "../../../../pinned-outside"},
                                          {"../../../../pinned-outside", "Path", "."}}}});
  const ActivationReport report = activate("p");
  EXPECT_EQ(report.warnings,
            (std::vector<std::string>{
                R"(Cache snapshot failed for ../../../ESCAPED ("../../../ESCAPED/1.0" is not a safe folder name))",
                R"(Cache snapshot failed for 4567ABCD ("4567ABCD/../../../../sly-escaped" is not a safe folder name))"}));
  EXPECT_EQ(report.linked, 1u);
  EXPECT_EQ(fs::read_symlink(profile_dir("p") / "Good_89ABCDEF"), fs::absolute(w.game_root / "Good_89ABCDEF"));
  EXPECT_EQ(report.missing.size(), 1u);
  EXPECT_FALSE(fs::exists(w.home.path() / "ESCAPED"));
  EXPECT_FALSE(fs::exists(w.home.path() / "sly-escaped"));
  for (const auto& e : fs::recursive_directory_iterator(w.home.path())) {
    EXPECT_NE(e.path().filename(), "ESCAPED") << e.path();
  }
}

TEST_F(ActivationTest, ALinkPlantedForALibraryFolderIsNeverEmptied) {
  make_addon(w.game_root, "Alpha_AAAA0000BBBB1111", "AAAA0000BBBB1111", "Alpha", "1.0");
  store({{.id = "p1", .name = "P", .mods = {{"AAAA0000BBBB1111", "Alpha", std::nullopt}}}});
  // Each of the launcher's folders on the way to the profile's links, in turn, is a link to a
  // folder of the player's where the rest of the way leads to three files.
  const std::vector<std::pair<fs::path, std::string>> planted = {
      {w.library / "profiles", "profiles"},
      {w.library / "profiles" / "p1", "p1"},
      {profile_dir("p1"), "addons"},
  };
  for (const auto& [at, name] : planted) {
    SCOPED_TRACE(name);
    fs::remove_all(w.library / "profiles");
    const fs::path taxes = w.home.path() / "Documents" / "taxes";
    fs::remove_all(taxes);
    // Where the profile folder would be reached through the link.
    const fs::path inner = (taxes / profile_dir("p1").lexically_relative(at)).lexically_normal();
    std::map<fs::path, std::string> files;
    for (const char* file : {"2024.pdf", "2025.pdf", "receipts.ods"}) files[inner / file] = std::string("my ") + file;
    for (const auto& [file, bytes] : files) test::write_file(file, bytes);
    fs::create_directories(at.parent_path());
    fs::create_directory_symlink(taxes, at);

    const auto refused = activate_profile(*w.state, "p1");
    EXPECT_EQ(refused ? std::string("activated through the link") : refused.error(),
              "Cannot create profile addons dir (" + name + " is a link, not a folder)");
    for (const auto& [file, bytes] : files) EXPECT_EQ(test::read_file(file), bytes) << file;
    EXPECT_EQ(names_in(inner), (std::set<std::string>{"2024.pdf", "2025.pdf", "receipts.ods"})) << "nothing added";
    EXPECT_TRUE(fs::is_symlink(at)) << "the link itself is left for the player to see";
  }
}

TEST_F(ActivationTest, ConcurrentActivationsFillTheCacheOnePassAtATime) {
  for (int i = 0; i < 3; ++i) {
    const std::string guid = "AAAA0000BBBB000" + std::to_string(i);
    make_addon(w.game_root, "Mod" + std::to_string(i) + "_" + guid, guid, "Mod", "1.0");
  }
  store({{.id = "a", .name = "A"}, {.id = "b", .name = "B"}});

  // The first pass to reach a hard link waits there until the other activation has either
  // entered a pass of its own (the fault) or has had ample time to do so.
  std::mutex mu;
  std::condition_variable cv;
  std::optional<std::thread::id> first;
  bool overlap = false;
  bool released = false;
  w.platform().hard_link_hook = [&](const fs::path&, const fs::path&) -> std::optional<std::string> {
    std::unique_lock lock(mu);
    if (!first) {
      first = std::this_thread::get_id();
      cv.notify_all();
      cv.wait_for(lock, std::chrono::milliseconds(300), [&] { return overlap; });
      released = true;
    } else if (*first != std::this_thread::get_id() && !released) {
      overlap = true;
      cv.notify_all();
    }
    return std::nullopt;
  };
  std::expected<ActivationReport, std::string> ra, rb;
  std::thread ta([&] { ra = activate_profile(*w.state, "a"); });
  {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return first.has_value(); });
  }
  std::thread tb([&] { rb = activate_profile(*w.state, "b"); });
  ta.join();
  tb.join();
  EXPECT_FALSE(overlap) << "two snapshot passes ran at once";
  ASSERT_TRUE(ra && rb);
  EXPECT_TRUE(ra->warnings.empty());
  EXPECT_TRUE(rb->warnings.empty());
  for (int i = 0; i < 3; ++i) {
    const fs::path dir = cache / ("AAAA0000BBBB000" + std::to_string(i)) / "1.0";
    EXPECT_TRUE(fs::exists(dir / "sub" / "deep.bin")) << dir;
  }
}

TEST(ActivationNames, FallbackLinkNamesKeepOnlyLettersDigitsAndDashes) {
  EXPECT_EQ(fallback_link_name("Night Ops: Lighting", "1A2B3C4D5E6F7081"), "Night_Ops__Lighting_1A2B3C4D5E6F7081");
  EXPECT_EQ(fallback_link_name("Ünï-cöde 2", "AB"), "_n_-c_de_2_AB");
  EXPECT_EQ(fallback_link_name("", "AB"), "_AB");
  EXPECT_EQ(fallback_link_name("../x", "AB"), "___x_AB");
}

TEST(ActivationCommand, RunsAsATaskAndReportsInKeyOrder) {
  ModsWorld w;
  bridge::CommandTable table;
  commands::register_profiles(table);
  const auto* command = table.find("activate_profile");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->runs_on, bridge::RunsOn::Task);
  ASSERT_TRUE(w.state->profiles.write({{.id = "p", .name = "P", .mods = {{"0123ABCD", "Gone", "1"}}}}));
  const Json args = {{"id", "p"}};
  const auto result = bridge::call_now(*command, *w.state, args);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->dump(), R"({"profileId":"p","linked":0,"copied":0,)"
                            R"("missing":[{"guid":"0123ABCD","name":"Gone","version":"1"}],"warnings":[]})");
}

}  // namespace
}  // namespace tw::app
