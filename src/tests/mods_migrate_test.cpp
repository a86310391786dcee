#include <gtest/gtest.h>

#include <future>
#include <set>

#include "command_test_support.hpp"
#include "commands/mods.hpp"
#include "mods_fixture.hpp"

using namespace tw;
using test::ModsWorld;
using test::read_file;
using test::write_file;
namespace fs = std::filesystem;

namespace {

struct Progress {
  std::string stage;
  uint64_t current, total;
  Json file, error;
};

std::vector<Progress> progress(const ModsWorld& w) {
  std::vector<Progress> out;
  for (const auto& [name, payload] : w.events.events()) {
    EXPECT_EQ(name, "migrate-progress");
    std::vector<std::string> keys;
    for (const auto& [k, v] : payload.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"stage", "current", "total", "currentFile", "error"}));
    out.push_back({payload["stage"], payload["current"], payload["total"], payload["currentFile"], payload["error"]});
  }
  return out;
}

std::optional<std::string> saved_library_dir(const ModsWorld& w) {
  const auto text = read_file(w.config_dir / "config.json");
  if (text.empty()) return std::nullopt;
  const auto j = Json::parse(text);
  return j["libraryDir"].is_string() ? std::optional(j["libraryDir"].get<std::string>()) : std::nullopt;
}

}  // namespace

TEST(ModsMigrate, CopiesEveryFileWithProgressThenSetsTheLibrary) {
  ModsWorld w(false);
  write_file(w.game_root / "A_0123ABCD" / "meta", "{}");
  write_file(w.game_root / "A_0123ABCD" / "data" / "a.pak", "aaaa");
  write_file(w.game_root / "B_4567ABCD" / "b.pak", "bbbb");
  const fs::path target = w.home.path() / "NewLibrary";
  write_file(target / "addons" / "B_4567ABCD" / "b.pak", "an older, longer copy");

  ASSERT_TRUE(test::answer(commands::migrate_library(*w.state, target.string())));
  const auto events = progress(w);
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].stage, "scanning");
  EXPECT_EQ(events[0].current, 0u);
  EXPECT_EQ(events[0].total, 0u);
  EXPECT_TRUE(events[0].file.is_null());
  std::set<std::string> copied;
  for (uint64_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(events[k].stage, "copying");
    EXPECT_EQ(events[k].current, k);
    EXPECT_EQ(events[k].total, 3u);
    EXPECT_TRUE(events[k].error.is_null());
    copied.insert(events[k].file.get<std::string>());
  }
  EXPECT_EQ(copied, (std::set<std::string>{"A_0123ABCD/meta", "A_0123ABCD/data/a.pak", "B_4567ABCD/b.pak"}));
  EXPECT_EQ(events[4].stage, "done");
  EXPECT_EQ(events[4].current, 3u);
  EXPECT_EQ(events[4].total, 3u);

  EXPECT_EQ(read_file(target / "addons" / "A_0123ABCD" / "data" / "a.pak"), "aaaa");
  EXPECT_EQ(read_file(target / "addons" / "B_4567ABCD" / "b.pak"), "bbbb") << "an existing file is overwritten";
  EXPECT_EQ(read_file(w.game_root / "B_4567ABCD" / "b.pak"), "bbbb") << "the source stays";
  EXPECT_EQ(w.state->config.snapshot().libraryDir, target.string());
  EXPECT_EQ(saved_library_dir(w), target.string());
  EXPECT_EQ(w.runner.jobs, 1 + 3 + 3) << "destination, then per file its folder and its copy, on the pool";

  // Again into the same folder: everything is copied once more.
  ASSERT_TRUE(test::answer(commands::migrate_library(*w.state, target.string())));
  EXPECT_EQ(progress(w).size(), 10u);
}

TEST(ModsMigrate, EmptySourceStillSetsTheLibrary) {
  ModsWorld w(false);
  fs::create_directories(w.game_root);
  const std::string target = (w.home.path() / "Lib").string();
  ASSERT_TRUE(test::answer(commands::migrate_library(*w.state, target)));
  const auto events = progress(w);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].stage, "done");
  EXPECT_EQ(events[1].total, 0u);
  EXPECT_TRUE(fs::is_directory(w.home.path() / "Lib" / "addons"));
  EXPECT_EQ(saved_library_dir(w), target);
}

TEST(ModsMigrate, UnreadableFileStopsTheMoveAndKeepsTheOldLibrary) {
  ModsWorld w;
  const auto old_library = w.state->config.snapshot().libraryDir;
  for (const char* name : {"one.pak", "two.pak", "three.pak", "four.pak"}) {
    write_file(w.game_root / "M_0123ABCD" / name, name);
  }
  // A link to nothing: it is listed as a file and cannot be read.
  fs::create_symlink(w.home.path() / "nothing-here", w.game_root / "M_0123ABCD" / "dangling.pak");
  const fs::path target = w.home.path() / "NewLibrary";

  const auto result = test::answer(commands::migrate_library(*w.state, target.string()));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Copy failed for M_0123ABCD/dangling.pak (No such file or directory)");
  const auto events = progress(w);
  ASSERT_GE(events.size(), 3u);
  const Progress& last = events.back();
  EXPECT_EQ(last.stage, "error");
  EXPECT_EQ(last.error, result.error());
  EXPECT_EQ(last.file, "M_0123ABCD/dangling.pak");
  EXPECT_EQ(last.current, events.size() - 2) << "the number of the file that failed";
  EXPECT_EQ(last.total, 5u);
  const Progress& failing = events[events.size() - 2];
  EXPECT_EQ(failing.stage, "copying");
  EXPECT_EQ(failing.current, last.current);
  // Files listed after the failing one were never copied.
  size_t present = 0;
  for (const char* name : {"one.pak", "two.pak", "three.pak", "four.pak"}) {
    present += fs::exists(target / "addons" / "M_0123ABCD" / name);
  }
  EXPECT_EQ(present, last.current - 1);
  EXPECT_EQ(w.state->config.snapshot().libraryDir, old_library);
  EXPECT_FALSE(fs::exists(w.config_dir / "config.json"));
}

TEST(ModsMigrate, RefusesADestinationInsideTheSource) {
  ModsWorld w;
  write_file(w.game_root / "M_0123ABCD" / "a.pak", "a");
  fs::create_directory_symlink(w.game_root, w.home.path() / "alias");
  const fs::path inside[] = {
      w.game_root / "M_0123ABCD",                                   // below the source
      w.game_root.parent_path(),                                     // its "addons" is the source itself
      w.home.path() / "alias" / "sub",                               // below it through a link
      w.game_root / ".." / "addons" / "x",                           // below it through ".."
  };
  for (const auto& dir : inside) {
    EXPECT_EQ(test::answer(commands::migrate_library(*w.state, dir.string())).error(), commands::kDestinationInsideSourceMessage)
        << dir;
  }
  EXPECT_TRUE(w.events.events().empty());
  EXPECT_EQ(w.state->config.snapshot().libraryDir, w.library.string());
  EXPECT_FALSE(fs::exists(w.game_root / "M_0123ABCD" / "addons"));

  // A sibling whose name merely starts with the source's name is fine.
  ASSERT_TRUE(test::answer(commands::migrate_library(*w.state, (w.game_root.string() + "-copy"))));
}

TEST(ModsMigrate, RefusesARelativeFolder) {
  ModsWorld w;
  write_file(w.game_root / "M_0123ABCD" / "a.pak", "a");
  for (const char* dir : {"x", "relative/lib", "C:\\Windows"}) {
    EXPECT_EQ(test::answer(commands::migrate_library(*w.state, dir)).error(),
              std::string("Library folder must be an absolute path: ") + dir);
    EXPECT_FALSE(fs::exists(fs::current_path() / dir / "addons")) << dir;
  }
  EXPECT_TRUE(w.events.events().empty());
  EXPECT_EQ(w.state->config.snapshot().libraryDir, w.library.string());
}

TEST(ModsMigrate, SecondMoveWhileOneRunsIsRefused) {
  ModsWorld w;
  write_file(w.game_root / "M_0123ABCD" / "a.pak", "a");
  std::promise<void> reached, release;
  std::shared_future<void> released = release.get_future().share();
  w.events.on_emit = [&, first = true](const Json& payload) mutable {
    if (payload["stage"] == "copying" && first) {
      first = false;
      reached.set_value();
      released.wait();
    }
  };
  auto running = std::async(std::launch::async,
                            [&] { return test::answer(commands::migrate_library(*w.state, (w.home.path() / "L1").string())); });
  reached.get_future().wait();
  EXPECT_EQ(test::answer(commands::migrate_library(*w.state, (w.home.path() / "L2").string())).error(),
            commands::kMoveRunningMessage);
  release.set_value();
  ASSERT_TRUE(running.get());
  EXPECT_FALSE(fs::exists(w.home.path() / "L2"));
  // Finished: the next move may start.
  EXPECT_TRUE(test::answer(commands::migrate_library(*w.state, (w.home.path() / "L3").string())));
}

TEST(ModsMigrate, OtherErrors) {
  ModsWorld w;
  w.platform().documents.reset();
  EXPECT_EQ(test::answer(commands::migrate_library(*w.state, "/x")).error(), "No game addons directory detected.");
  EXPECT_TRUE(w.events.events().empty());

  ModsWorld x;
  write_file(x.game_root / "M_0123ABCD" / "a.pak", "a");
  write_file(x.home.path() / "Blocked" / "addons", "a file where the folder should be");
  EXPECT_EQ(test::answer(commands::migrate_library(*x.state, (x.home.path() / "Blocked").string())).error(),
            "Cannot create destination (Not a directory)");
  write_file(x.home.path() / "Partly" / "addons" / "M_0123ABCD", "a file where a folder should be");
  EXPECT_EQ(test::answer(commands::migrate_library(*x.state, (x.home.path() / "Partly").string())).error(),
            "Cannot create directory (Not a directory)");
  x.runner.fail = true;
  EXPECT_EQ(test::answer(commands::migrate_library(*x.state, (x.home.path() / "Lost").string())).error(),
            "Cannot create destination (background task failed)");
  EXPECT_EQ(x.state->config.snapshot().libraryDir, x.library.string());
}

TEST(ModsMigrate, ConfigurationFailuresComeAfterTheCopies) {
  ModsWorld w;
  write_file(w.game_root / "M_0123ABCD" / "a.pak", "a");
  w.platform().config.reset();
  EXPECT_EQ(test::answer(commands::migrate_library(*w.state, (w.home.path() / "L1").string())).error(),
            "No config directory available on this system.");
  EXPECT_EQ(read_file(w.home.path() / "L1" / "addons" / "M_0123ABCD" / "a.pak"), "a") << "the copies stay";
  EXPECT_EQ(progress(w).back().stage, "done");

  (void)w.state->config.update([](app::AppConfig&) { throw std::runtime_error("handler died"); });
  EXPECT_EQ(test::answer(commands::migrate_library(*w.state, (w.home.path() / "L2").string())).error(),
            "Config state poisoned — restart the launcher.");
  EXPECT_TRUE(fs::exists(w.home.path() / "L2" / "addons" / "M_0123ABCD" / "a.pak"));
}

TEST(ModsMigrate, LinksPlantedInTheTargetNeverCarryACopyOutOfIt) {
  ModsWorld w(false);
  write_file(w.game_root / "A_0123ABCD" / "data.pak", "mod bytes");
  write_file(w.game_root / "B_4567ABCD" / "b.pak", "more mod bytes");
  const fs::path target = w.home.path() / "NewLibrary";
  ASSERT_TRUE(test::answer(commands::migrate_library(*w.state, target.string())));
  const fs::path bashrc = w.home.path() / ".bashrc";
  const fs::path outside = w.home.path() / "outside";
  write_file(bashrc, "export PATH=$HOME/bin:$PATH\n");
  write_file(outside / "b.pak", "not a mod");

  // Between two moves into the same folder, a file of the copy becomes a link to one of the
  // player's files: the move replaces the link itself with the copy.
  fs::remove(target / "addons" / "A_0123ABCD" / "data.pak");
  fs::create_symlink(bashrc, target / "addons" / "A_0123ABCD" / "data.pak");
  const auto again = test::answer(commands::migrate_library(*w.state, target.string()));
  EXPECT_TRUE(again) << again.error();
  EXPECT_EQ(read_file(bashrc), "export PATH=$HOME/bin:$PATH\n");
  EXPECT_FALSE(fs::is_symlink(target / "addons" / "A_0123ABCD" / "data.pak"));
  EXPECT_EQ(read_file(target / "addons" / "A_0123ABCD" / "data.pak"), "mod bytes");

  // A mod's folder becomes a link to a folder of the player's: it is never entered.
  fs::remove_all(target / "addons" / "B_4567ABCD");
  fs::create_directory_symlink(outside, target / "addons" / "B_4567ABCD");
  const auto refused = test::answer(commands::migrate_library(*w.state, target.string()));
  EXPECT_EQ(refused ? std::string("moved") : refused.error(), "Cannot create directory (B_4567ABCD is a link, not a folder)");
  EXPECT_EQ(read_file(outside / "b.pak"), "not a mod");
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1) << "nothing added there";
  EXPECT_TRUE(fs::is_symlink(target / "addons" / "B_4567ABCD"));
}

TEST(ModsMigrate, ACutOffMovesCopiesAreOfferedAndRemovedAloneWhenMovingElsewhere) {
  ModsWorld w(false);
  for (const char* name : {"a.pak", "sub/b.pak", "c.pak"}) write_file(w.game_root / "Big_0123ABCD" / name, name);
  const fs::path first = w.home.path() / "First";
  write_file(first / "notes.txt", "the player's");
  write_file(first / "addons" / "Big_0123ABCD" / "readme.txt", "also the player's");
  const fs::path outside = w.home.path() / "outside.txt";
  write_file(outside, "outside");

  // Cut off at its last file: the copies made so far stay, and so does the record of them.
  fs::path cut_file;
  w.events.on_emit = [&](const Json& p) {
    if (p["stage"] == "copying" && p["current"] == 3) {
      cut_file = w.game_root / p["currentFile"].get<std::string>();
      fs::rename(cut_file, w.home.path() / "aside");
    }
  };
  ASSERT_FALSE(test::answer(commands::migrate_library(*w.state, first.string())));
  w.events.on_emit = nullptr;
  std::vector<fs::path> copies;
  for (const char* name : {"a.pak", "sub/b.pak", "c.pak"}) {
    if (fs::exists(first / "addons" / "Big_0123ABCD" / name)) copies.push_back(first / "addons" / "Big_0123ABCD" / name);
  }
  ASSERT_EQ(copies.size(), 2u);
  // One copy has since become a link to a file of the player's.
  fs::remove(copies[0]);
  fs::create_symlink(outside, copies[0]);

  const auto same = test::answer(commands::plan_library_move(*w.state, first.string()));
  ASSERT_TRUE(same) << same.error();
  EXPECT_TRUE((*same)["cutOffMove"].is_null()) << "a retry into the same folder replaces them";
  const fs::path second = w.home.path() / "Second";
  const auto plan = test::answer(commands::plan_library_move(*w.state, second.string()));
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ((*plan)["cutOffMove"], Json({{"folder", first.string()}, {"files", 2}}));

  const auto removed = test::answer(commands::remove_cut_off_copies(*w.state));
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, Json({{"folder", first.string()}, {"removed", 2}}));
  for (const fs::path& copy : copies) EXPECT_FALSE(fs::exists(fs::symlink_status(copy))) << copy;
  EXPECT_EQ(read_file(outside), "outside") << "the link went, not what it led to";
  EXPECT_EQ(read_file(first / "notes.txt"), "the player's");
  EXPECT_EQ(read_file(first / "addons" / "Big_0123ABCD" / "readme.txt"), "also the player's");
  EXPECT_FALSE(fs::exists(first / "addons" / "Big_0123ABCD" / "sub")) << "the folder the move made, now empty";
  EXPECT_TRUE((*test::answer(commands::plan_library_move(*w.state, second.string())))["cutOffMove"].is_null()) << "forgotten";
  EXPECT_EQ(test::answer(commands::remove_cut_off_copies(*w.state)).error(), "No cut-off move to clean up.");

  // A move that ends well leaves nothing to offer.
  fs::rename(w.home.path() / "aside", cut_file);
  ASSERT_TRUE(test::answer(commands::migrate_library(*w.state, second.string())));
  EXPECT_TRUE((*test::answer(commands::plan_library_move(*w.state, first.string())))["cutOffMove"].is_null());
}

TEST(ModsMigrate, ACutOffRetryKeepsTheEarlierRecordAndTheLibrarysOwnFolderIsNeverOffered) {
  ModsWorld w(false);
  for (const char* name : {"a.pak", "b.pak", "c.pak"}) write_file(w.game_root / "M_0123ABCD" / name, name);
  const fs::path first = w.home.path() / "First";
  // Cut off at the given copy: its source is gone when the step starts.
  const auto cut_at = [&](int n) {
    fs::path gone;
    w.events.on_emit = [&](const Json& p) {
      if (p["stage"] == "copying" && p["current"] == n) {
        gone = w.game_root / p["currentFile"].get<std::string>();
        fs::rename(gone, w.home.path() / "aside");
      }
    };
    EXPECT_FALSE(test::answer(commands::migrate_library(*w.state, first.string())));
    w.events.on_emit = nullptr;
    fs::rename(w.home.path() / "aside", gone);
  };
  cut_at(3);
  cut_at(1);  // the retry got less far than the first run
  const auto plan = test::answer(commands::plan_library_move(*w.state, (w.home.path() / "Second").string()));
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ((*plan)["cutOffMove"], Json({{"folder", first.string()}, {"files", 2}}))
      << "both copies of the first run are still known, and the retry's failed step removed none";

  // Once that folder is the library, its files are the library's: nothing is offered or removed.
  ASSERT_TRUE(w.state->config.update([&](app::AppConfig& c) { c.libraryDir = first.string(); }));
  EXPECT_TRUE((*test::answer(commands::plan_library_move(*w.state, (w.home.path() / "Second").string())))["cutOffMove"].is_null());
  EXPECT_EQ(test::answer(commands::remove_cut_off_copies(*w.state)).error(), "No cut-off move to clean up.");
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(first)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2u);
}
