#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "command_test_support.hpp"
#include "app/library/inventory.hpp"
#include "app/library/verify_run.hpp"
#include "commands/mods.hpp"
#include "mods_fixture.hpp"

using namespace tw;
using test::manifest_for;
using test::ModsWorld;
using test::write_file;
namespace fs = std::filesystem;

namespace {

const std::string kGuid = "0123ABCD0123ABCD";

// A mod directory holding `files` with an intact manifest for each.
fs::path intact_mod(const fs::path& root, const std::string& dir_name, std::map<std::string, std::string> files) {
  const fs::path dir = root / dir_name;
  for (const auto& [name, bytes] : files) {
    write_file(dir / name, bytes);
    write_file(dir / (name + "_manifest.json"), manifest_for(bytes));
  }
  return dir;
}

}  // namespace

TEST(ModsVerify, EveryProblemLineInListingOrder) {
  ModsWorld w;
  const fs::path dir = w.game_root / ("Broken_" + kGuid);
  const std::string hundred(100, 'h');
  // manifest file name -> the line expected for it ("" = clean)
  std::map<std::string, std::string> expected;

  write_file(dir / "data.pak", "intact");
  write_file(dir / "data.pak_manifest.json", manifest_for("intact"));
  expected["data.pak_manifest.json"] = "";
  write_file(dir / "data.pak_2_manifest.json", manifest_for("intact"));  // also describes data.pak
  expected["data.pak_2_manifest.json"] = "";
  write_file(dir / "gone.pak_manifest.json", manifest_for(hundred));
  expected["gone.pak_manifest.json"] = "gone.pak (missing)";
  write_file(dir / "short.pak", hundred.substr(10));
  write_file(dir / "short.pak_manifest.json", manifest_for(hundred));
  expected["short.pak_manifest.json"] = "short.pak (size 90, expected 100)";
  write_file(dir / "bad.pak", std::string(100, 'x'));
  write_file(dir / "bad.pak_manifest.json", manifest_for(hundred));
  expected["bad.pak_manifest.json"] = "bad.pak (sha512 mismatch)";
  // The cut at the last underscore: this manifest describes "my", not "my_mod.pak".
  write_file(dir / "my", "mine");
  write_file(dir / "my_mod.pak_manifest.json", manifest_for("mine"));
  expected["my_mod.pak_manifest.json"] = "";
  write_file(dir / "junk_manifest.json", "this is not json");
  expected["junk_manifest.json"] = "junk_manifest.json (malformed manifest)";
  fs::create_directories(dir / "folder_manifest.json");
  expected["folder_manifest.json"] = "folder_manifest.json (not a regular file)";
  // A directory where a data file should be: it is not read.
  fs::create_directories(dir / "blob.pak");
  write_file(dir / "blob.pak_manifest.json", R"({"sha512":")" + test::sha512_hex("blob") + R"("})");
  expected["blob.pak_manifest.json"] = "blob.pak (io: not a regular file)";
  // A FIFO would block its reader for good; a linked manifest could lead out of the addon.
  ASSERT_EQ(::mkfifo((dir / "pipe.pak").c_str(), 0600), 0);
  write_file(dir / "pipe.pak_manifest.json", manifest_for("piped"));
  expected["pipe.pak_manifest.json"] = "pipe.pak (io: not a regular file)";
  write_file(w.home.path() / "elsewhere_manifest.json", manifest_for("intact"));
  fs::create_symlink(w.home.path() / "elsewhere_manifest.json", dir / "linked.pak_manifest.json");
  expected["linked.pak_manifest.json"] = "linked.pak_manifest.json (not a regular file)";
  write_file(dir / "ignored_Manifest.json", "not a manifest name (case)");

  std::vector<std::string> lines;
  for (const auto& name : test::listing_order(dir)) {
    if (auto it = expected.find(name); it != expected.end() && !it->second.empty()) lines.push_back(it->second);
  }

  const auto result = test::answer(commands::verify_mod(*w.state, kGuid));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["guid"], kGuid);
  EXPECT_EQ((*result)["ok"], false);
  EXPECT_EQ((*result)["checkedFiles"], 8) << "every manifest that parsed";
  EXPECT_EQ((*result)["badFiles"], Json(lines));
  EXPECT_TRUE((*result)["detail"].is_null());
  EXPECT_GT(w.runner.jobs, 0) << "the data files are hashed on the blocking pool";
}

TEST(ModsVerify, DetailTexts) {
  ModsWorld w;
  intact_mod(w.game_root, "Clean_" + kGuid, {{"a.pak", "alpha"}, {"b.pak", std::string(3 << 20, 'b')}});
  write_file(w.game_root / "Empty_1111222233334444" / "readme.txt", "no manifests");
  write_file(w.game_root / "Junk_5555666677778888" / "data.pak_manifest.json", "{");

  // The GUID is matched in any case and echoed exactly as passed.
  const auto clean = test::answer(commands::verify_mod(*w.state, "0123abcd0123abcd"));
  ASSERT_TRUE(clean) << clean.error();
  EXPECT_EQ(clean->dump(),
            R"({"guid":"0123abcd0123abcd","ok":true,"checkedFiles":2,"badFiles":[],"detail":"2 file(s) verified clean."})");

  const auto empty = test::answer(commands::verify_mod(*w.state, "1111222233334444"));
  ASSERT_TRUE(empty);
  EXPECT_EQ((*empty)["ok"], true);
  EXPECT_EQ((*empty)["detail"], "No manifests found — nothing to verify.");

  const auto junk = test::answer(commands::verify_mod(*w.state, "5555666677778888"));
  ASSERT_TRUE(junk);
  EXPECT_EQ((*junk)["ok"], false);
  EXPECT_EQ((*junk)["checkedFiles"], 0);
  EXPECT_EQ((*junk)["badFiles"], Json::array({"data.pak_manifest.json (malformed manifest)"}));
  EXPECT_EQ((*junk)["detail"], "No manifests found — nothing to verify.");
}

TEST(ModsVerify, Errors) {
  ModsWorld w;
  EXPECT_EQ(test::answer(commands::verify_mod(*w.state, "FEEDFACEFEEDFACE")).error(),
            "Mod FEEDFACEFEEDFACE not found in any addon directory.");

  intact_mod(w.game_root, "Clean_" + kGuid, {{"a.pak", "alpha"}});
  w.runner.fail = true;
  EXPECT_EQ(test::answer(commands::verify_mod(*w.state, kGuid)).error(), "Verification task failed (worker lost)");

  EXPECT_EQ(app::verify_addon_dir(w.home.path() / "nowhere", kGuid).error(),
            "Cannot read mod directory (No such file or directory)");
}

// Progress: every manifest that parsed is one file, its target's size on disk its bytes; files
// that are not read through (missing, wrong size) still count whole, so a run ends at its totals.
TEST(ModsVerify, ProgressAddsUpToTheTotalsAndIsThrottled) {
  ModsWorld w;
  const fs::path dir = intact_mod(w.game_root, "Big_" + kGuid,
                                  {{"a.pak", std::string((3 << 20) + 5, 'a')}, {"b.pak", std::string(1 << 20, 'b')}});
  write_file(dir / "short.pak", "12345");
  write_file(dir / "short.pak_manifest.json", manifest_for("123456"));
  write_file(dir / "gone.pak_manifest.json", manifest_for("gone"));
  const uint64_t bytes_total = (3 << 20) + 5 + (1 << 20) + 5;

  // A clock a second apart on each look: every step is reported, the last at the totals.
  {
    auto now = std::chrono::steady_clock::time_point{};
    std::vector<app::VerifyProgress> seen;
    app::VerifyWatch watch{.report = [&](const app::VerifyProgress& p) { seen.push_back(p); },
                                .clock = [&] { return now += std::chrono::seconds(1); }};
    ASSERT_TRUE(app::verify_addon_dir(dir, kGuid, &w.runner, &watch));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().filesDone, 4u);
    EXPECT_EQ(seen.back().filesTotal, 4u);
    EXPECT_EQ(seen.back().bytesDone, bytes_total);
    EXPECT_EQ(seen.back().bytesTotal, bytes_total);
  }
  // A clock 1 ms apart: reports at least 100 ms apart, counts never going back.
  {
    auto now = std::chrono::steady_clock::time_point{};
    std::vector<std::pair<std::chrono::steady_clock::time_point, app::VerifyProgress>> seen;
    int looks = 0;
    app::VerifyWatch watch{.report = [&](const app::VerifyProgress& p) { seen.emplace_back(now, p); },
                                .clock = [&] {
                                  ++looks;
                                  return now += std::chrono::milliseconds(1);
                                }};
    ASSERT_TRUE(app::verify_addon_dir(dir, kGuid, &w.runner, &watch));
    ASSERT_GT(looks, 5);
    ASSERT_FALSE(seen.empty());
    EXPECT_LT(seen.size(), static_cast<size_t>(looks));
    for (size_t i = 1; i < seen.size(); ++i) {
      EXPECT_GE(seen[i].first - seen[i - 1].first, std::chrono::milliseconds(100));
      EXPECT_GE(seen[i].second.bytesDone, seen[i - 1].second.bytesDone);
    }
  }
}

TEST(ModsVerify, CancelStopsTheRunningCheckAndChangesNothing) {
  ModsWorld w;
  const fs::path dir =
      intact_mod(w.game_root, "Big_" + kGuid, {{"a.pak", std::string(6 << 20, 'a')}, {"b.pak", std::string(6 << 20, 'b')}});
  // What a write would change: each file's size and modification time.
  const auto stamps = [&dir] {
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> out;
    for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = {e.file_size(), e.last_write_time()};
    return out;
  };
  const auto before = stamps();

  // The page's "Cancel" arrives while the first progress event is out (GUID in another case).
  std::vector<app::VerifyProgress> after_cancel;
  bool cancelled = false;
  w.events.on_emit = [&](const Json& p) {
    if (cancelled) {
      after_cancel.push_back({p["filesDone"].get<uint64_t>(), p["filesTotal"].get<uint64_t>(),
                              p["bytesDone"].get<uint64_t>(), p["bytesTotal"].get<uint64_t>()});
      return;
    }
    EXPECT_EQ(p["guid"], "0123abcd0123abcd");
    cancelled = test::answer(commands::cancel_verify(*w.state, "0123ABCD0123ABCD")).value() == true;
  };
  EXPECT_EQ(test::answer(commands::verify_mod(*w.state, "0123abcd0123abcd")).error(), app::kVerifyCancelledMessage);
  EXPECT_TRUE(cancelled);
  // Each worker stops at its next block: the run never gets through the 12 MiB.
  for (const auto& p : after_cancel) EXPECT_LT(p.bytesDone, 12u << 20);
  EXPECT_EQ(w.events.events().front().first, app::kVerifyProgressEvent);

  EXPECT_EQ(stamps(), before);
  // Nothing runs any more, and the next verification runs whole.
  EXPECT_EQ(test::answer(commands::cancel_verify(*w.state, kGuid)).value(), false);
  w.events.on_emit = nullptr;
  EXPECT_EQ((*test::answer(commands::verify_mod(*w.state, kGuid)))["ok"], true);
}

// A mod in both roots: quarantining only the library's copy would let the game folder's copy,
// still corrupted, show through on the next scan.
TEST(ModsRepair, QuarantinesEveryCopyTheScanSees) {
  ModsWorld w;
  const fs::path in_library = intact_mod(w.library / "addons", "Both_" + kGuid, {{"a.pak", "good"}});
  const fs::path in_game = w.game_root / ("Both_" + kGuid);
  write_file(in_game / "a.pak", "bad!");
  write_file(in_game / "a.pak_manifest.json", manifest_for("good"));
  // A copy whose folder name carries another GUID is still this mod when its meta says so.
  const fs::path renamed = w.game_root / "Old_FFFF0000FFFF0000";
  write_file(renamed / "meta", R"({"meta":{"id":")" + kGuid + R"(","name":"Both"}})");
  intact_mod(w.game_root, "Other_" + std::string("1111222233334444"), {{"b.pak", "other"}});

  const auto repaired = test::answer(commands::repair_mod(*w.state, "0123abcd0123abcd"));
  ASSERT_TRUE(repaired) << repaired.error();
  EXPECT_EQ((*repaired)["ok"], true);
  EXPECT_EQ((*repaired)["guid"], "0123abcd0123abcd");
  EXPECT_EQ((*repaired)["detail"], "Quarantined 3 copies: library, game folder, game folder — the game will re-download this addon on next join.");
  for (const auto& gone : {in_library, in_game, renamed}) EXPECT_FALSE(fs::exists(gone)) << gone;

  // Nothing is deleted: each copy sits beside where it was, under a quarantine name.
  const auto quarantined_in = [](const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& name : test::listing_order(root)) {
      if (name.find(".corrupt-") != std::string::npos) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto in_lib = quarantined_in(w.library / "addons");
  ASSERT_EQ(in_lib.size(), 1u);
  EXPECT_TRUE(in_lib[0].starts_with("Both_" + kGuid + ".corrupt-")) << in_lib[0];
  EXPECT_TRUE(fs::exists(w.library / "addons" / in_lib[0] / "a.pak"));
  const auto in_game_root = quarantined_in(w.game_root);
  ASSERT_EQ(in_game_root.size(), 2u);
  EXPECT_TRUE(in_game_root[0].starts_with("Both_" + kGuid + ".corrupt-")) << in_game_root[0];
  EXPECT_TRUE(in_game_root[1].starts_with("Old_FFFF0000FFFF0000.corrupt-")) << in_game_root[1];

  const auto mods = app::scan_inventory(*w.state);
  ASSERT_EQ(mods.size(), 1u) << "the other mod stays";
  EXPECT_EQ(mods[0].guid, "1111222233334444");
  EXPECT_EQ(test::answer(commands::repair_mod(*w.state, kGuid)).error(), "Mod " + kGuid + " not found — nothing to repair.");
}

TEST(ModsRepair, OneCopyNamesItsNewPath) {
  ModsWorld w;
  intact_mod(w.game_root, "Solo_" + kGuid, {{"a.pak", "x"}});
  const auto repaired = test::answer(commands::repair_mod(*w.state, kGuid));
  ASSERT_TRUE(repaired) << repaired.error();
  const auto names = test::listing_order(w.game_root);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ((*repaired)["detail"], "Quarantined to " + (w.game_root / names[0]).string() +
                                       " — the game will re-download this addon on next join.");
}

TEST(ModsRepair, RenameFailureLeavesTheDirectory) {
  ModsWorld w;
  // The quarantine name outgrows the system's name limit, so the rename is refused.
  const fs::path dir = w.game_root / (std::string(230, 'n') + "_" + kGuid);
  write_file(dir / "a.pak", "x");
  const auto result = test::answer(commands::repair_mod(*w.state, kGuid));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Could not quarantine addon directory (File name too long)");
  EXPECT_TRUE(fs::exists(dir / "a.pak"));
}

TEST(ModsRepair, QuarantinesOfOneFolderWithinASecondEachGetANameOfTheirOwn) {
  ModsWorld w;
  const std::string dir_name = "Again_" + kGuid;
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  // Earlier quarantines under this second's name and the next two: whichever second the repairs
  // fall in, their plain names are taken, as by a quarantine a moment before.
  std::set<std::string> planted;
  for (long long s = now; s <= now + 2; ++s) {
    const std::string name = dir_name + ".corrupt-" + std::to_string(s);
    write_file(w.library / "addons" / name / "a.pak", "earlier " + std::to_string(s));
    planted.insert(name);
  }
  // The game fetches the folder again after each quarantine.
  for (const char* bytes : {"first", "second"}) {
    write_file(w.library / "addons" / dir_name / "a.pak", bytes);
    const auto repaired = test::answer(commands::repair_mod(*w.state, kGuid));
    ASSERT_TRUE(repaired) << repaired.error();
    EXPECT_FALSE(fs::exists(w.library / "addons" / dir_name));
  }
  std::map<std::string, std::string> held;  // quarantine folder -> its file
  for (const auto& name : test::listing_order(w.library / "addons")) {
    held[name] = test::read_file(w.library / "addons" / name / "a.pak");
  }
  ASSERT_EQ(held.size(), 5u);
  for (long long s = now; s <= now + 2; ++s) {
    EXPECT_EQ(held[dir_name + ".corrupt-" + std::to_string(s)], "earlier " + std::to_string(s)) << "never replaced";
  }
  std::set<std::string> repaired_bytes;
  for (const auto& [name, bytes] : held) {
    if (!planted.contains(name)) {
      EXPECT_TRUE(name.starts_with(dir_name + ".corrupt-")) << name;
      repaired_bytes.insert(bytes);
    }
  }
  EXPECT_EQ(repaired_bytes, (std::set<std::string>{"first", "second"}));
  EXPECT_TRUE(app::scan_inventory(*w.state).empty()) << "quarantined names are never taken for the mod";
}

TEST(ModsRepair, ACopyThatCannotMoveIsNamedAndTheRestAreQuarantined) {
  ModsWorld w;
  intact_mod(w.library / "addons", "Both_" + kGuid, {{"a.pak", "x"}});
  const fs::path stuck = w.game_root / (std::string(230, 'n') + "_" + kGuid);
  write_file(stuck / "a.pak", "x");
  const auto result = test::answer(commands::repair_mod(*w.state, kGuid));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["ok"], false);
  EXPECT_EQ((*result)["detail"],
            "Quarantined 1 of 2 copies: library; could not quarantine: game folder (File name too long).");
  EXPECT_TRUE(fs::exists(stuck / "a.pak"));
  EXPECT_FALSE(fs::exists(w.library / "addons" / ("Both_" + kGuid)));
}

// A library set to the game's own folder's parent reads the same addons folder twice: each
// folder is still one copy, moved once and listed once.
TEST(ModsRepair, ALibraryOverTheGameFolderCountsEachFolderOnce) {
  ModsWorld w;
  ASSERT_TRUE(w.state->config.update([&](app::AppConfig& c) { c.libraryDir = w.game_root.parent_path().string(); }));
  intact_mod(w.game_root, "Solo_" + kGuid, {{"a.pak", "x"}});
  const auto repaired = test::answer(commands::repair_mod(*w.state, kGuid));
  ASSERT_TRUE(repaired) << repaired.error();
  EXPECT_EQ((*repaired)["ok"], true);
  EXPECT_TRUE((*repaired)["detail"].get<std::string>().starts_with("Quarantined to ")) << (*repaired)["detail"];
  EXPECT_EQ(test::answer(commands::list_quarantined(*w.state))->size(), 1u);
}
