// The kept verifications, the quarantined folders' listing and deletion, and the library that
// starts empty.
#include <gtest/gtest.h>

#include <filesystem>

#include "command_test_support.hpp"
#include "app/library/inventory.hpp"
#include "app/launch/preflight.hpp"
#include "commands/mods.hpp"
#include "mods_fixture.hpp"

using namespace tw;
using test::manifest_for;
using test::ModsWorld;
using test::write_file;
namespace fs = std::filesystem;

namespace {

const std::string kGood = "600D600D600D600D";
const std::string kBad = "BAD0BAD0BAD0BAD0";

std::optional<app::LocalMod> scanned(const app::SharedState& state, const std::string& guid) {
  for (auto& m : app::scan_inventory(state)) {
    if (m.guid == guid) return m;
  }
  return std::nullopt;
}

}  // namespace

TEST(ModsVerifyRecord, KeptPerModUntilItsFilesChangeAndAcrossAStart) {
  ModsWorld w;
  write_file(w.game_root / ("Good_" + kGood) / "a.pak", "fine");
  write_file(w.game_root / ("Good_" + kGood) / "a.pak_manifest.json", manifest_for("fine"));
  const fs::path bad = w.game_root / ("Bad_" + kBad);
  write_file(bad / "a.pak", "soup");
  write_file(bad / "a.pak_manifest.json", manifest_for("stew"));

  EXPECT_FALSE(scanned(*w.state, kBad)->lastCheck) << "no check yet";
  ASSERT_TRUE(test::answer(commands::verify_mod(*w.state, kGood)));
  ASSERT_TRUE(test::answer(commands::verify_mod(*w.state, kBad.substr(0, 4) + "bad0bad0bad0")));  // any case

  const auto failed = scanned(*w.state, kBad)->lastCheck;
  ASSERT_TRUE(failed);
  EXPECT_FALSE(failed->ok);
  EXPECT_EQ(failed->checkedFiles, 1u);
  EXPECT_EQ(failed->badFiles, std::vector<std::string>{"a.pak (sha512 mismatch)"});
  EXPECT_FALSE(failed->at.empty());
  EXPECT_TRUE(scanned(*w.state, kGood)->lastCheck->ok);
  // The page sees when and what, not where the record came from.
  const Json page = app::to_json(*scanned(*w.state, kBad))["lastCheck"];
  EXPECT_EQ(page, Json({{"at", failed->at}, {"ok", false}, {"checkedFiles", 1}, {"badFiles", {"a.pak (sha512 mismatch)"}}}));

  // A later start reads the records back from the configuration folder.
  {
    test::RecordingEvents events;
    test::CountingRunner runner;
    auto platform = std::make_unique<platform::FakePlatform>();
    platform->documents = w.documents;
    platform->config = w.config_dir;
    app::SharedState again(std::move(platform), app::make_http_client(), w.state->config.snapshot(), false, {}, events, runner);
    const auto kept = scanned(again, kBad)->lastCheck;
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->badFiles, failed->badFiles);
    EXPECT_EQ(kept->at, failed->at);
  }

  // New data (the game fetched the addon again): the old verdict no longer holds. Same size,
  // so only the modification time tells.
  write_file(bad / "a.pak", "stew");
  fs::last_write_time(bad / "a.pak", fs::last_write_time(bad / "a.pak") + std::chrono::seconds(5));
  EXPECT_FALSE(scanned(*w.state, kBad)->lastCheck);
  // A file added beside the data counts as a change too.
  write_file(w.game_root / ("Good_" + kGood) / "b.pak", "new");
  EXPECT_FALSE(scanned(*w.state, kGood)->lastCheck);
  // Checked again, the mod is clean and says so.
  ASSERT_TRUE(test::answer(commands::verify_mod(*w.state, kBad)));
  EXPECT_TRUE(scanned(*w.state, kBad)->lastCheck->ok);
}

TEST(ModsVerifyRecord, ARecordOfTheLibraryCopyDoesNotSpeakForTheGameCopy) {
  ModsWorld w;
  write_file(w.library / "addons" / ("Bad_" + kBad) / "a.pak", "soup");
  write_file(w.library / "addons" / ("Bad_" + kBad) / "a.pak_manifest.json", manifest_for("stew"));
  write_file(w.game_root / ("Bad_" + kBad) / "a.pak", "stew");
  ASSERT_TRUE(test::answer(commands::verify_mod(*w.state, kBad)));
  EXPECT_FALSE(scanned(*w.state, kBad)->lastCheck->ok);
  // The library's copy is set aside by hand: the scan now shows the game's, which was never checked.
  fs::rename(w.library / "addons" / ("Bad_" + kBad), w.home.path() / "elsewhere");
  const auto mod = scanned(*w.state, kBad);
  EXPECT_EQ(mod->source, "game");
  EXPECT_FALSE(mod->lastCheck);
}

// Pre-flight calls a mod that failed its check (ours or the game's flag) not ready, and a
// profile launch without a library not possible.
TEST(ModsVerifyRecord, PreflightSaysInstalledButFailedItsCheck) {
  app::LocalMod checked_bad{.guid = kBad, .version = "1.0"};
  checked_bad.lastCheck = app::VerifyRecord{.ok = false, .badFiles = {"a.pak (missing)"}};
  app::LocalMod checked_good{.guid = kGood, .version = "1.0"};
  checked_good.lastCheck = app::VerifyRecord{.ok = true};
  app::LocalMod flagged{.guid = "F1A6F1A6F1A6F1A6", .version = "2.0", .corrupted = true};
  const std::vector<app::LocalMod> inventory{checked_bad, checked_good, flagged};
  const std::vector<core::ServerMod> wanted{
      {kBad, "Bad", "1.0"}, {kGood, "Good", "1.0"}, {"f1a6f1a6f1a6f1a6", "Flagged", ""}, {kBad, "Bad", "0.9"}};
  const auto report = app::compare_with_inventory(wanted, inventory, std::nullopt);
  std::vector<std::string> statuses;
  for (const auto& item : report.items) statuses.emplace_back(app::status_name(item.status));
  // Another version is fetched whole anyway: that mod needs an update, not a repair.
  EXPECT_EQ(statuses, (std::vector<std::string>{"failedCheck", "current", "failedCheck", "needsUpdate"}));
  EXPECT_EQ(report.okCount, 1u);

  // Their sizes are what the player pays once they are repaired.
  auto sized = report;
  app::fill_download_sizes(sized, [](const std::string&) { return std::optional<uint64_t>(100); });
  EXPECT_EQ(sized.downloadBytes, 300u);
  EXPECT_EQ(sized.items[0].sizeBytes, 100u);
  EXPECT_EQ(sized.items[1].sizeBytes, std::nullopt);
}

TEST(ModsVerifyRecord, PreflightOfAProfileWithoutALibrary) {
  ModsWorld no_library(false, "http://127.0.0.1:9");
  ModsWorld with_library(true, "http://127.0.0.1:9");
  EXPECT_TRUE(app::run_preflight(*no_library.state, {}, "p1").libraryMissing);
  EXPECT_FALSE(app::run_preflight(*no_library.state, {}, std::nullopt).libraryMissing) << "no profile, no layout";
  EXPECT_FALSE(app::run_preflight(*with_library.state, {}, "p1").libraryMissing);
}

TEST(ModsQuarantine, ListsBothRootsWithSizesAndDeletesWithoutFollowingLinks) {
  ModsWorld w;
  const fs::path lib_q = w.library / "addons" / ("Bad_" + kBad + ".corrupt-1700000000");
  write_file(lib_q / "a.pak", std::string(1000, 'a'));
  write_file(lib_q / "sub" / "b.pak", std::string(24, 'b'));
  // Outside things a quarantined folder links to must survive its deletion.
  const fs::path outside = w.home.path() / "keep";
  write_file(outside / "precious.pak", "precious");
  fs::create_directory_symlink(outside, lib_q / "linked-dir");
  fs::create_symlink(outside / "precious.pak", lib_q / "linked-file");
  const fs::path game_q = w.game_root / ("Bad_" + kBad + ".corrupt-1700000001");
  write_file(game_q / "a.pak", std::string(10, 'a'));
  write_file(w.game_root / ("Live_" + kGood) / "a.pak", "live");
  // A link named like a quarantined folder is not one the launcher made.
  fs::create_directory_symlink(outside, w.game_root / ("Fake_" + kGood + ".corrupt-1"));

  const auto listed = test::answer(commands::list_quarantined(*w.state));
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u) << listed->dump();
  EXPECT_EQ((*listed)[0]["path"], lib_q.string());
  EXPECT_EQ((*listed)[0]["source"], "library");
  EXPECT_EQ((*listed)[0]["guid"], kBad);
  // A link counts by the length of the path it stores.
  const uint64_t links = outside.string().size() + (outside / "precious.pak").string().size();
  EXPECT_EQ((*listed)[0]["sizeBytes"], 1024u + links) << "files, and links by their own length";
  EXPECT_EQ((*listed)[1]["path"], game_q.string());
  EXPECT_EQ((*listed)[1]["source"], "game");
  EXPECT_EQ((*listed)[1]["sizeBytes"], 10u);

  // Only a listed folder can be named; a refusal deletes nothing.
  for (const std::string other : {(w.game_root / ("Live_" + kGood)).string(), (w.game_root / ("Fake_" + kGood + ".corrupt-1")).string(),
                                  outside.string(), lib_q.string() + "/..", std::string("")}) {
    const auto refused = test::answer(commands::delete_quarantined(*w.state, {lib_q.string(), other}));
    ASSERT_FALSE(refused) << other;
    EXPECT_EQ(refused.error(), "Not a quarantined folder: " + other);
    EXPECT_TRUE(fs::exists(lib_q / "a.pak"));
  }

  const auto deleted = test::answer(commands::delete_quarantined(*w.state, {lib_q.string(), game_q.string()}));
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_EQ((*deleted)["deleted"], 2u);
  EXPECT_EQ((*deleted)["freedBytes"], 1034u + links);
  EXPECT_FALSE(fs::exists(fs::symlink_status(lib_q)));
  EXPECT_FALSE(fs::exists(game_q));
  EXPECT_EQ(test::read_file(outside / "precious.pak"), "precious");
  EXPECT_TRUE(fs::exists(w.game_root / ("Live_" + kGood) / "a.pak"));
  EXPECT_EQ(test::answer(commands::list_quarantined(*w.state))->size(), 0u);
}

TEST(ModsEmptyLibrary, SetsTheFolderAndCopiesNothing) {
  ModsWorld w(false);
  write_file(w.game_root / ("Good_" + kGood) / "a.pak", "fine");
  const fs::path target = w.home.path() / "TWLauncher" / "Library";

  ASSERT_TRUE(test::answer(commands::start_empty_library(*w.state, target.string())));
  EXPECT_EQ(w.state->config.snapshot().libraryDir, target.string());
  EXPECT_TRUE(fs::is_directory(target / "addons"));
  EXPECT_TRUE(fs::is_empty(target / "addons")) << "nothing copied";
  EXPECT_TRUE(fs::exists(w.config_dir / "config.json")) << "the choice is saved";
  // The game's mods are still seen, from where they are.
  const auto mod = scanned(*w.state, kGood);
  ASSERT_TRUE(mod);
  EXPECT_EQ(mod->source, "game");

  const std::pair<std::string, std::string> refused[] = {
      {"relative/lib", "Library folder must be an absolute path: relative/lib"},
      {"", "No library folder given."},
      {(w.game_root / "Lib").string(), "The new library folder cannot lie inside the game addons directory."},
      // "<game addons>/.." + "/addons" is the game's own folder.
      {w.game_root.parent_path().string(), "The new library folder cannot lie inside the game addons directory."},
  };
  for (const auto& [dir, message] : refused) {
    const auto r = test::answer(commands::start_empty_library(*w.state, dir));
    ASSERT_FALSE(r) << dir;
    EXPECT_EQ(r.error(), message);
    EXPECT_EQ(w.state->config.snapshot().libraryDir, target.string()) << "unchanged by a refusal";
  }
}
