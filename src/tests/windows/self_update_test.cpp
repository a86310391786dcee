// The self-updater on Windows, under Wine: a signed newer build replaces the installed copy
// while that copy runs (the running file renamed away, the new one started by the real
// restart, the renamed one removed by that start), the signed comment's binding holds, and a
// copy that this user cannot replace, or one in Program Files, is left to the installer.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>

#include "app/update/updater.hpp"
#include "app/version.hpp"
#include "test_signer.hpp"
#include "tw/core/utf8.hpp"
#include "tw/platform/file_replace.hpp"
#include "tw/platform/platform.hpp"
#include "tw/testing/temp_dir.hpp"
#include "update_server.hpp"
#include "win_util.hpp"

namespace {

namespace fs = std::filesystem;
using tw::Json;
using tw::app::Updater;
using tw::test::read_file;
using tw::test::release_json;

constexpr char kPlatform[] = "windows-x86_64";

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(tw::core::path_text(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

class WindowsSelfUpdate : public ::testing::Test {
 protected:
  WindowsSelfUpdate() : exe(dir.path() / "TWLauncher" / "twlauncher.exe") {
    install_at(exe);
    newer = read_file(TW_UPDATE_PROBE_NEWER);
    server.package = newer;
    offer("twlauncher 9.0.0 windows-x86_64");
  }

  void install_at(const fs::path& path) {
    fs::create_directories(path.parent_path());
    fs::copy_file(TW_UPDATE_PROBE_INSTALLED, path, fs::copy_options::overwrite_existing);
    installed = read_file(path);
  }

  // Offers 9.0.0 with the package being served, signed with `comment`.
  void offer(const std::string& comment) {
    server.reply = release_json("9.0.0", server.url("/package"), signer.sign(server.package, comment), kPlatform);
  }

  tw::app::UpdaterSettings settings(const fs::path& target) const {
    return {.endpoint = server.url("/latest.json"),
            .public_key = signer.public_text(),
            .executable = target,
            .current_version = TW_VERSION,
            .platform = kPlatform,
            .allow_loopback_http = true};
  }

  tw::test::TempDir dir{"tw-self-update"};
  fs::path exe;
  std::string installed, newer;
  tw::test::TestSigner signer;
  tw::test::UpdateServer server;
  std::unique_ptr<tw::app::HttpClient> http = tw::app::make_http_client();
  std::unique_ptr<tw::platform::Platform> platform = tw::platform::make_native_platform();
};

TEST_F(WindowsSelfUpdate, ASignedNewerBuildReplacesTheRunningCopyAndTheRestartRunsIt) {
  const fs::path key = dir.path() / "release.pub";
  tw::test::write_file(key, signer.public_text());
  const fs::path report = dir.path() / "started.txt";
  const std::wstring event_name = L"TWLauncherTest-self-update-" + std::to_wstring(::GetCurrentProcessId());
  const tw::platform::win::Handle started(::CreateEventW(nullptr, TRUE, FALSE, event_name.c_str()));
  ASSERT_TRUE(started);

  // The installed copy updates its own running file, then restarts.
  const auto run = platform->run_captured(tw::core::path_text(exe),
                                          {"update", server.url("/latest.json"), tw::core::path_text(key),
                                           tw::platform::win::narrow(event_name),
                                           tw::core::path_text(report)});
  ASSERT_TRUE(run) << run.error();
  const std::string version = TW_VERSION;
  ASSERT_TRUE(run->out.starts_with(version + " installed\n")) << run->out << run->err;
  // While it ran, its file was renamed away beside the new build.
  const std::regex listing("^" + std::regex_replace(version, std::regex("\\."), "\\.") +
                           " installed\n\\.twlauncher\\.exe\\.old-[0-9a-f]{16}\ntwlauncher\\.exe\n$");
  EXPECT_TRUE(std::regex_match(run->out, listing)) << run->out;

  // The restart runs the new build, whose start removed the renamed old one.
  ASSERT_EQ(::WaitForSingleObject(started.get(), 60000), WAIT_OBJECT_0) << "the restarted build did not report";
  EXPECT_EQ(read_file(report), "9.0.0\ntwlauncher.exe\n");
  EXPECT_EQ(read_file(exe), newer);
  const auto again = platform->run_captured(tw::core::path_text(exe), {});
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->out, "9.0.0\n");
  EXPECT_EQ(names_in(exe.parent_path()), std::vector<std::string>{"twlauncher.exe"});
}

// A validly signed build whose signed comment names another system or release is refused
// before anything is moved.
TEST_F(WindowsSelfUpdate, TheSignedCommentMustNameThisReleaseAndWindows) {
  // Any bytes do here, and a small download keeps the cases quick under Wine.
  server.package = std::string(64 * 1024, 'x');
  const std::pair<const char*, const char*> cases[] = {
      {"twlauncher 9.0.0 linux-x86_64", "the build for linux-x86_64, not for this system (windows-x86_64)"},
      {"twlauncher 0.0.9 windows-x86_64", "version 0.0.9, not the offered 9.0.0"},
      {"twlauncher 9.0.1 windows-x86_64", "version 9.0.1, not the offered 9.0.0"},
  };
  for (const auto& [comment, error] : cases) {
    SCOPED_TRACE(comment);
    offer(comment);
    Updater updater(*http, settings(exe));
    const auto offered = updater.check();
    ASSERT_TRUE(offered && offered->has_value());
    const auto result = updater.install([](const Json&) {});
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find(error), std::string::npos) << result.error();
    EXPECT_EQ(read_file(exe), installed);
    EXPECT_EQ(names_in(exe.parent_path()), std::vector<std::string>{"twlauncher.exe"});
  }
  // An older build offered under its own number is not offered at all.
  server.reply = release_json("0.0.9", server.url("/package"), signer.sign(server.package, "twlauncher 0.0.9 windows-x86_64"),
                              kPlatform);
  const auto offered = Updater(*http, settings(exe)).check();
  ASSERT_TRUE(offered) << offered.error();
  EXPECT_FALSE(offered->has_value());
}

// Either step of the replacement failing leaves the executable where and as it was, and
// whatever already stood at the aside name untouched.
TEST_F(WindowsSelfUpdate, AFailedReplacementLeavesTheExecutableInPlace) {
  const fs::path folder = exe.parent_path();
  const fs::path replacement = folder / ".twlauncher.exe.update-0000000000000001";
  const fs::path aside = folder / ".twlauncher.exe.old-0000000000000001";
  struct Case {
    const char* name;
    bool replacement_exists, aside_taken;
  };
  for (const Case c : {Case{"no new build to move in", false, false}, Case{"the aside name taken", true, true}}) {
    SCOPED_TRACE(c.name);
    if (c.replacement_exists) tw::test::write_file(replacement, "new build");
    if (c.aside_taken) tw::test::write_file(aside, "not ours");
    const auto replaced = tw::platform::replace_executable(replacement, exe, aside);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(read_file(exe), installed);
    EXPECT_EQ(fs::exists(aside), c.aside_taken);
    if (c.aside_taken) {
      EXPECT_EQ(read_file(aside), "not ours");
    }
    EXPECT_EQ(fs::exists(replacement), c.replacement_exists);
    fs::remove(replacement);
    fs::remove(aside);
  }
}

std::optional<fs::path> program_files() {
  PWSTR text = nullptr;
  std::optional<fs::path> out;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_ProgramFiles, 0, nullptr, &text))) out = fs::path(text);
  ::CoTaskMemFree(text);
  return out;
}

// Removes a folder outside the test's own temporary one, whatever the test's outcome.
struct RemovedAfter {
  fs::path folder;
  ~RemovedAfter() { tw::test::remove_tree(folder); }
};

// An all-users install (Program Files, or any copy this user cannot replace) is updated by the
// installer: the check says so without asking the update server.
TEST_F(WindowsSelfUpdate, AnAllUsersCopyIsLeftToTheInstaller) {
  const auto folder = program_files();
  ASSERT_TRUE(folder);
  const RemovedAfter ours{*folder / ("TWLauncherTest-" + std::to_string(::GetCurrentProcessId()))};
  const fs::path under_program_files = ours.folder / "twlauncher.exe";
  install_at(under_program_files);
  const fs::path read_only = dir.path() / "ReadOnly" / "twlauncher.exe";
  install_at(read_only);
  ASSERT_TRUE(::SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_READONLY));

  const std::pair<fs::path, const char*> cases[] = {
      {under_program_files, "lies in Program Files"},
      {read_only, "is not writable"},
  };
  for (const auto& [target, detail] : cases) {
    SCOPED_TRACE(tw::core::path_text(target));
    const auto offered = Updater(*http, settings(target)).check();
    const std::string error = offered ? "an update was offered" : offered.error();
    EXPECT_TRUE(error.starts_with("Installed for all users: update through the installer (")) << error;
    EXPECT_NE(error.find(detail), std::string::npos) << error;
    EXPECT_EQ(read_file(target), installed);
  }
  EXPECT_EQ(server.checks, 0);
  ::SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);  // or the folder's removal stops at it
}

}  // namespace
