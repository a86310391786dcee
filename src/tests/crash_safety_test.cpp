// A launcher killed at any moment of a write leaves each of its files whole: the old document
// or the new one, never torn, empty or missing, and a temporary left behind by the kill does not
// disturb the next start or the next write. tw_write_loop runs the real write paths in a loop
// (alternating two documents); each round here starts it, kills it with SIGKILL after a random
// delay, and reads what is on disk the way the launcher would.
//
// What this shows and what it cannot: a kill stops the process, not the kernel, so everything
// written before it reaches the files; this proves the writes are atomic against process death.
// Whether the bytes survive a power loss depends on the flushes before and after each rename,
// which no kill can show; durable_writes_test checks that they are made, and in which order.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/config/config_store.hpp"
#include "app/launch/launch_journal.hpp"
#include "app/profiles/profiles_store.hpp"
#include "fake_platform.hpp"
#include "tw/testing/temp_dir.hpp"
#include "tw/core/strict_json.hpp"
#include "write_loop/documents.hpp"

extern char** environ;

namespace tw::test {
namespace {

namespace fs = std::filesystem;
namespace wl = write_loop;

constexpr int kRounds = 100;

// One run of tw_write_loop with its standard output on a pipe.
class WriteLoop {
 public:
  WriteLoop(const fs::path& home, const std::string& kind, long first, std::optional<long> count) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string_view var(*e);
      if (!var.starts_with("HOME=") && !var.starts_with("XDG_")) env.emplace_back(var);
    }
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
    std::vector<std::string> args = {TW_WRITE_LOOP_EXE, kind, std::to_string(first)};
    if (count) args.push_back(std::to_string(*count));

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    out_ = out[0];
  }
  ~WriteLoop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    if (out_ >= 0) ::close(out_);
  }

  bool started() const { return pid_ > 0; }

  // The next line of its output, or nothing when it ended or stayed silent for 60 seconds.
  std::optional<std::string> line() {
    std::string text;
    char c;
    for (;;) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 60'000) <= 0) return std::nullopt;
      if (::read(out_, &c, 1) != 1) return std::nullopt;
      if (c == '\n') return text;
      text.push_back(c);
    }
  }

  void kill_now() { ::kill(pid_, SIGKILL); }

  // Its exit status (-1 when a signal ended it).
  int wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// What a round left: which of the two documents is in place (the cache: how many snapshots are
// complete), or why it is neither.
using Outcome = std::expected<int, std::string>;

struct Subject {
  std::string kind;
  std::function<void(const fs::path& home)> prepare;
  std::function<Outcome(const fs::path& home)> inspect;
  // The temporary a killed write may leave behind.
  std::function<fs::path(const fs::path& home)> temporary;
  // Plants a half-written temporary, as a kill in the middle of the write leaves it.
  std::function<void(const fs::path& home)> plant_torn_temporary;
  // Run between rounds when set (the cache: checked snapshots are removed, so each round
  // starts from the same folder and has the same work to do).
  std::function<void(const fs::path& home)> reset = {};
};

// gtest names a case by its kind, not its bytes.
void PrintTo(const Subject& s, std::ostream* os) { *os << s.kind; }

fs::path config_dir(const fs::path& home) { return home / ".config" / "TWLauncher"; }

std::unique_ptr<platform::FakePlatform> reader_for(const fs::path& home) {
  auto p = std::make_unique<platform::FakePlatform>();
  p->config = config_dir(home);
  return p;
}

// The index of `value` among the two documents.
template <typename T>
Outcome which_of(const T& value, const T& doc0, const T& doc1) {
  if (value == doc0) return 0;
  if (value == doc1) return 1;
  return std::unexpected(std::string("neither document"));
}

fs::path settings_file(const fs::path& home) {
  return home / "Documents" / "My Games" / "ArmaReforger" / "profile" / ".save" / "app1874880_user_1" / "workshop" /
         (std::string("I") + wl::kGuid + ".json");
}

// The game's file has its keys in byte order; compared as such, whatever the order.
using SortedJson = nlohmann::json;

// The game's own keys that are not the launcher's: they must survive every write.
const SortedJson kGameKeys = {{"m_sNote", "kept by the game"}, {"m_aHistory", {1, 2, 3, 4, 5, 6, 7, 8}}};

SortedJson settings_document(int which) {
  SortedJson doc = kGameKeys;
  doc["m_bIsEnabled"] = wl::settings_flags(which).first;
  doc["m_bIsFavorite"] = wl::settings_flags(which).second;
  doc["m_bIsBlocked"] = false;
  doc["m_fMyRating"] = nullptr;
  return doc;
}

fs::path cache_dir(const fs::path& home) { return home / "Library" / "cache" / "mods"; }
fs::path addon_dir(const fs::path& home) { return home / "addons" / (std::string("Mod_") + wl::kGuid); }

// Relative path -> content of every file under `root`; links and other kinds show as such.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    if (e.is_symlink()) {
      files[rel] = "<link>";
    } else if (e.is_regular_file()) {
      files[rel] = read_file(e.path());
    } else if (!e.is_directory()) {
      files[rel] = "<special>";
    }
  }
  return files;
}

std::string half_of(const std::string& text) { return text.substr(0, text.size() / 2); }

std::vector<Subject> subjects() {
  return {
      {"config", [](const fs::path&) {},
       [](const fs::path& home) -> Outcome {
         const auto loaded = app::ConfigStore::load(*reader_for(home));
         if (loaded.first_run) return std::unexpected(std::string("config.json missing"));
         return which_of(loaded.config, wl::config_document(0), wl::config_document(1));
       },
       [](const fs::path& home) { return config_dir(home) / "config.json.tmp"; },
       [](const fs::path& home) {
         write_file(config_dir(home) / "config.json.tmp", half_of(app::to_json(wl::config_document(1)).dump(2)));
       }},
      {"profiles", [](const fs::path&) {},
       [](const fs::path& home) -> Outcome {
         const auto text = read_file(config_dir(home) / "profiles.json");
         if (auto parsed = app::parse_profiles(text); !parsed) return std::unexpected(parsed.error());
         return which_of(app::ProfileStore(*reader_for(home)).load(), wl::profiles_document(0), wl::profiles_document(1));
       },
       [](const fs::path& home) { return config_dir(home) / "profiles.json.tmp"; },
       [](const fs::path& home) {
         write_file(config_dir(home) / "profiles.json.tmp", half_of(app::to_json(wl::profiles_document(1)).dump(2)));
       }},
      {"journal", [](const fs::path&) {},
       [](const fs::path& home) -> Outcome {
         // Read strictly: a torn or empty journal would not parse.
         const auto journal = app::LaunchJournalStore(*reader_for(home)).load();
         if (!journal) return std::unexpected(journal.error());
         return which_of(*journal, wl::journal_document(0), wl::journal_document(1));
       },
       [](const fs::path& home) { return config_dir(home) / "launch-journal.json.tmp"; },
       [](const fs::path& home) {
         write_file(config_dir(home) / "launch-journal.json.tmp",
                    half_of(core::to_json(wl::journal_document(1)).dump(2)));
       }},
      {"settings",
       [](const fs::path& home) { write_file(settings_file(home), kGameKeys.dump()); },
       [](const fs::path& home) -> Outcome {
         const auto doc = SortedJson::parse(read_file(settings_file(home)), nullptr, false);
         if (doc.is_discarded()) return std::unexpected(std::string("not JSON"));
         return which_of(doc, settings_document(0), settings_document(1));
       },
       [](const fs::path& home) {
         fs::path tmp = settings_file(home);
         return tmp.replace_extension(".json.tmp");
       },
       [](const fs::path& home) {
         fs::path tmp = settings_file(home);
         write_file(tmp.replace_extension(".json.tmp"), half_of(settings_document(1).dump(2)));
       }},
      {"cache",
       [](const fs::path& home) {
         for (const auto& [rel, content] : wl::addon_files()) write_file(addon_dir(home) / rel, content);
       },
       [](const fs::path& home) -> Outcome {
         // Every snapshot in place is the whole addon; only the staging folder may be partial.
         const auto whole = tree(addon_dir(home));
         const fs::path guid_dir = cache_dir(home) / wl::kGuid;
         int complete = 0;
         std::error_code ec;
         if (!fs::exists(guid_dir, ec)) return 0;
         for (const auto& e : fs::directory_iterator(guid_dir)) {
           if (tree(e.path()) != whole) return std::unexpected("incomplete snapshot " + e.path().string());
           ++complete;
         }
         return complete;
       },
       [](const fs::path& home) { return cache_dir(home) / ".partial"; },
       [](const fs::path& home) {
         write_file(cache_dir(home) / ".partial" / "meta", "{\"meta\":");
         fs::create_directories(cache_dir(home) / ".partial" / "data" / "deeper");
       },
       [](const fs::path& home) { fs::remove_all(cache_dir(home) / wl::kGuid); }},
  };
}

class CrashSafety : public ::testing::TestWithParam<Subject> {};

TEST_P(CrashSafety, EveryKillLeavesTheOldOrTheNewDocument) {
  const Subject& s = GetParam();
  TempDir home;
  s.prepare(home.path());

  // An uncontested run first: it writes the file and says how long one write takes, so the
  // kills can be spread over a few writes.
  long per_write_us = 0;
  {
    WriteLoop run(home.path(), s.kind, 0, 20);
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.line(), "ready");
    const auto took = run.line();
    ASSERT_TRUE(took);
    ASSERT_EQ(run.wait(), 0);
    per_write_us = std::stol(*took) / 20;
  }
  ASSERT_TRUE(s.inspect(home.path())) << s.inspect(home.path()).error();

  std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<long> delay_us(0, 3 * per_write_us + 100);
  std::map<int, int> outcomes;
  int temporaries_left = 0;
  for (int round = 0; round < kRounds; ++round) {
    {
      // Always document 0 first: document 1 on disk means a later write completed.
      WriteLoop run(home.path(), s.kind, 1000L * (round + 1), std::nullopt);
      ASSERT_TRUE(run.started());
      ASSERT_EQ(run.line(), "ready") << "round " << round;
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
      run.kill_now();
      ASSERT_EQ(run.wait(), -1) << "round " << round << ": the loop ended before the kill";
    }
    const Outcome got = s.inspect(home.path());
    ASSERT_TRUE(got) << "round " << round << ": " << got.error();
    ++outcomes[*got];
    std::error_code ec;
    if (fs::exists(s.temporary(home.path()), ec)) ++temporaries_left;
    if (s.reset) s.reset(home.path());
  }
  ::testing::Test::RecordProperty("temporaries_left", temporaries_left);
  std::cout << s.kind << ": " << kRounds << " kills, temporary left by " << temporaries_left << ", ~"
            << per_write_us << " us per write;";
  for (const auto& [outcome, times] : outcomes) std::cout << " outcome " << outcome << " x" << times;
  std::cout << "\n";
  // The kills landed inside the loop, not only before or after it: for the documents both
  // were seen, and some pass of the cache was cut short.
  if (s.kind == "cache") {
    EXPECT_GT(temporaries_left, 0);
  } else {
    EXPECT_EQ(outcomes.size(), 2u);
  }

  // A torn temporary does not disturb the next start (the file still reads whole) nor the next
  // write, which replaces it and leaves no temporary behind.
  s.plant_torn_temporary(home.path());
  const Outcome before = s.inspect(home.path());
  ASSERT_TRUE(before) << before.error();
  {
    WriteLoop run(home.path(), s.kind, 999999, 1);  // document 1; for the cache a new snapshot
    ASSERT_TRUE(run.started());
    ASSERT_EQ(run.line(), "ready");
    ASSERT_EQ(run.wait(), 0);
  }
  const Outcome after = s.inspect(home.path());
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(*after, s.kind == "cache" ? *before + 1 : 1);
  EXPECT_FALSE(fs::exists(s.temporary(home.path())));
}

INSTANTIATE_TEST_SUITE_P(Files, CrashSafety, ::testing::ValuesIn(subjects()),
                         [](const auto& info) { return info.param.kind; });

}  // namespace
}  // namespace tw::test
