// The self-updater against a loopback update server, with keys and signatures made by the
// minisign tool for each test run.
#include "app/update/updater.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include "app/version.hpp"
#include "update_server.hpp"
#include "tw/testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using tw::Json;
using tw::app::Updater;
using tw::app::UpdaterSettings;
using tw::test::read_file;
using tw::test::write_file;
using tw::test::UpdateServer;
using tw::test::release_json;

std::string run(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, pipe.get())) out.append(buf, n);
  return out;
}

// A minisign key pair made by the tool, without a password.
struct KeyPair {
  fs::path pub, sec;
  KeyPair(const fs::path& dir, const std::string& name) : pub(dir / (name + ".pub")), sec(dir / (name + ".key")) {
    const std::string cmd = "minisign -G -W -f -p '" + pub.string() + "' -s '" + sec.string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("minisign could not make a key pair");
  }
  // The text of the .minisig file for `file`.
  std::string sign(const fs::path& file, bool legacy = false,
                   const std::string& comment = "twlauncher 9.0.0 linux-x86_64") const {
    const fs::path sig = file.string() + ".minisig";
    const std::string cmd = std::string("minisign -S") + (legacy ? " -l" : "") + " -s '" + sec.string() + "' -m '" +
                            file.string() + "' -x '" + sig.string() + "' -t '" + comment + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("minisign could not sign");
    return read_file(sig);
  }
};

std::string replace_line(const std::string& text, size_t index, const std::string& line) {
  std::istringstream in(text);
  std::string out, current;
  for (size_t i = 0; std::getline(in, current); ++i) out += (i == index ? line : current) + "\n";
  return out;
}

class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest()
      : keys(dir.path(), "release"), other_keys(dir.path(), "other"), exe(dir.path() / "bin" / "twlauncher") {
    fs::create_directories(exe.parent_path());
    fs::copy_file(TW_UPDATE_PROBE_INSTALLED, exe);
    fs::permissions(exe, fs::perms(0755));
    installed = read_file(exe);
    newer = dir.path() / "twlauncher-9.0.0";
    fs::copy_file(TW_UPDATE_PROBE_NEWER, newer);
    server.package = read_file(newer);
    server.reply = release_json("9.0.0", server.url("/package"), keys.sign(newer));
  }

  UpdaterSettings settings() const {
    return {.endpoint = server.url("/latest.json"),
            .public_key = read_file(keys.pub),
            .executable = exe,
            .current_version = TW_VERSION,
            .allow_loopback_http = true};
  }

  // Files left beside the executable besides itself (an install's temporary file).
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(exe.parent_path())) {
      if (e.path() != exe) names.push_back(e.path().filename().string());
    }
    return names;
  }

  tw::test::TempDir dir;
  KeyPair keys, other_keys;
  fs::path exe, newer;
  std::string installed;
  UpdateServer server;
  std::unique_ptr<tw::app::HttpClient> http = tw::app::make_http_client();
};

TEST_F(UpdaterTest, InstallsASignedNewerBuildThatTheNextStartRuns) {
  {
    fs::remove(exe);
    fs::copy_file(TW_UPDATE_PROBE_INSTALLED, exe);
    fs::permissions(exe, fs::perms(0755));
    ASSERT_EQ(run("'" + exe.string() + "'"), std::string(TW_VERSION) + "\n");
    server.reply = release_json("9.0.0", server.url("/package"), keys.sign(newer));

    Updater updater(*http, settings());
    const auto offer = updater.check();
    ASSERT_TRUE(offer) << offer.error();
    ASSERT_TRUE(offer->has_value());
    EXPECT_EQ(tw::app::offer_json(*offer),
              Json({{"available", true}, {"version", "9.0.0"}, {"currentVersion", TW_VERSION},
                    {"notes", "Faster joins."}, {"date", "2026-12-01T10:00:00Z"}}));

    std::vector<Json> events;
    const auto installed_ok = updater.install([&](const Json& e) { events.push_back(e); });
    ASSERT_TRUE(installed_ok) << installed_ok.error();

    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), Json({{"event", "Started"}, {"data", {{"contentLength", server.package.size()}}}}));
    EXPECT_EQ(events.back(), Json({{"event", "Finished"}}));
    uint64_t sum = 0;
    for (size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i]["event"], "Progress");
      sum += events[i]["data"]["chunkLength"].get<uint64_t>();
    }
    EXPECT_EQ(sum, server.package.size());

    EXPECT_EQ(read_file(exe), server.package);
    EXPECT_EQ(fs::status(exe).permissions(), fs::perms(0755));
    EXPECT_TRUE(leftovers().empty());
    EXPECT_EQ(run("'" + exe.string() + "'"), "9.0.0\n");  // the next start is the new build
    EXPECT_FALSE(updater.install([](const Json&) {})) << "the offer is used up";
  }
}

TEST_F(UpdaterTest, RefusedInstallsLeaveTheExecutableUnchanged) {
  std::string flipped = server.package;
  flipped[flipped.size() / 2] ^= 1;
  const std::string good_sig = keys.sign(newer);
  const std::string tampered_comment = replace_line(good_sig, 2, "trusted comment: twlauncher 9.9.9");
  struct Case {
    const char* name;
    std::string package;
    std::string signature;
    std::optional<size_t> cut_at;
    uint64_t max_download;
    const char* error;
  };
  const uint64_t unlimited = 1ull << 40;
  const Case cases[] = {
      {"bad signature", flipped, good_sig, std::nullopt, unlimited, "does not match its signature"},
      {"signed by another key", server.package, other_keys.sign(newer), std::nullopt, unlimited, "another key"},
      // A whole-file signature needs the whole file in memory to check: not for updates.
      {"whole-file signature", server.package, keys.sign(newer, true), std::nullopt, unlimited, "whole-file kind"},
      {"tampered trusted comment", server.package, tampered_comment, std::nullopt, unlimited, "trusted comment was altered"},
      {"truncated download", server.package, good_sig, server.package.size() / 2, unlimited, "Download failed"},
      {"oversized download", server.package, good_sig, std::nullopt, server.package.size() - 1, "larger than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.package = c.package;
    server.cut_at = c.cut_at;
    server.reply = release_json("9.0.0", server.url("/package"), c.signature);
    auto s = settings();
    s.max_download = c.max_download;
    Updater updater(*http, s);
    const auto offer = updater.check();
    ASSERT_TRUE(offer && offer->has_value());
    const auto result = updater.install([](const Json&) {});
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
    EXPECT_EQ(read_file(exe), installed);
    EXPECT_TRUE(leftovers().empty());
  }
}

// A validly signed build whose signed comment names another release or system: the offer's
// unsigned version number must not carry it in.
TEST_F(UpdaterTest, TheSignedCommentMustNameTheOfferedReleaseAndSystem) {
  const std::string current = TW_VERSION;
  const std::pair<const char*, std::string> cases[] = {
      {"older version", "twlauncher 0.0.9 linux-x86_64"},
      {"the running version", "twlauncher " + current + " linux-x86_64"},
      {"another version than offered", "twlauncher 9.0.1 linux-x86_64"},
      {"another platform", "twlauncher 9.0.0 windows-x86_64"},
      {"no version", "twlauncher linux-x86_64"},
      {"no platform", "twlauncher 9.0.0"},
      {"minisign's default comment", "timestamp:1765000000\tfile:twlauncher-9.0.0"},
      {"another product", "otherapp 9.0.0 linux-x86_64"},
  };
  for (const auto& [name, comment] : cases) {
    SCOPED_TRACE(name);
    server.reply = release_json("9.0.0", server.url("/package"), keys.sign(newer, false, comment));
    Updater updater(*http, settings());
    const auto offer = updater.check();
    ASSERT_TRUE(offer && offer->has_value());
    const auto result = updater.install([](const Json&) {});
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("its signature names"), std::string::npos) << result.error();
    EXPECT_EQ(read_file(exe), installed);
    EXPECT_TRUE(leftovers().empty());
  }
  // An old build offered under its own (older) number is not offered at all.
  server.reply = release_json("0.0.9", server.url("/package"), keys.sign(newer, false, "twlauncher 0.0.9 linux-x86_64"));
  const auto offer = Updater(*http, settings()).check();
  ASSERT_TRUE(offer);
  EXPECT_FALSE(offer->has_value());
}

TEST(UpdaterRules, ReleaseComment) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"twlauncher 1.2.0 linux-x86_64", "1.2", true},  // the same version in another form
      {"twlauncher 1.2.0 linux-x86_64", "1.2.0", true},
      {"twlauncher 1.2.0 linux-x86_64 ", "1.2.0", false},
      {"twlauncher  1.2.0 linux-x86_64", "1.2.0", false},
      {"twlauncher 1.2.0 linux-x86_64 extra", "1.2.0", false},
      {"twlauncher 1.1.9 linux-x86_64", "1.2.0", false},
      {"twlauncher 1.2.0 linux-aarch64", "1.2.0", false},
      {"twlauncher 1.0.0 linux-x86_64", "1.0.0", false},  // not newer than the running 1.0.0
      {"", "1.2.0", false},
  };
  for (const auto& [comment, offered, accepted] : cases) {
    SCOPED_TRACE(comment);
    EXPECT_EQ(tw::app::check_release_comment(comment, offered, "1.0.0", "linux-x86_64").has_value(), accepted);
  }
}

// The download as hosts really serve it: compressed on the fly for clients that take it, and
// behind redirects; only redirects to allowed addresses, and at most five, are followed.
TEST_F(UpdaterTest, DownloadsFromCompressingAndRedirectingHosts) {
  ASSERT_EQ(std::system(("gzip -c -n '" + newer.string() + "' > '" + newer.string() + ".gz'").c_str()), 0);
  server.gzipped = read_file(newer.string() + ".gz");
  const std::string sig = keys.sign(newer);
  const auto install_from = [&](const std::string& url) {
    fs::remove(exe);
    fs::copy_file(TW_UPDATE_PROBE_INSTALLED, exe);
    server.reply = release_json("9.0.0", url, sig);
    Updater updater(*http, settings());
    const auto offer = updater.check();
    EXPECT_TRUE(offer && offer->has_value());
    return updater.install([](const Json&) {});
  };
  for (const std::string path : {"/package", "/hop/0", "/hop/4"}) {
    SCOPED_TRACE(path);
    const auto installed_ok = install_from(server.url(path));
    ASSERT_TRUE(installed_ok) << installed_ok.error();
    EXPECT_EQ(read_file(exe), server.package);
  }
  struct Refused {
    const char* name;
    std::string url;
    std::string away;
    const char* error;
  };
  const Refused refused[] = {
      {"six redirects", server.url("/hop/5"), "", "more than 5 redirects"},
      {"to plain http elsewhere", server.url("/away"), "http://example.com/package", "only over https"},
      {"to another scheme", server.url("/away"), "file:///etc/passwd", "was refused"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    server.away = r.away;
    const auto result = install_from(r.url);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find(r.error), std::string::npos) << result.error();
    EXPECT_EQ(read_file(exe), installed);
    EXPECT_TRUE(leftovers().empty());
  }
}

// What an install cut short, or a replaced executable set aside while it ran, left beside the
// executable is removed when the updater is made at the next start; nothing else there is touched.
TEST_F(UpdaterTest, AStartRemovesStaleTemporaries) {
  const fs::path bin = exe.parent_path();
  write_file(bin / ".twlauncher.update-0123456789abcdef", "half a download");
  write_file(bin / ".twlauncher.old-0123456789ABCDEF", "the replaced build");
  write_file(bin / ".twlauncher.old-0123456789abcde", "kept");
  write_file(bin / ".twlauncher.update-notours", "kept");
  write_file(bin / "twlauncher.update-0123456789abcdef", "kept");
  fs::create_directory(bin / ".twlauncher.update-fedcba9876543210");
  Updater updater(*http, settings());
  EXPECT_FALSE(fs::exists(bin / ".twlauncher.update-0123456789abcdef"));
  std::vector<std::string> left = leftovers();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".twlauncher.old-0123456789abcde", ".twlauncher.update-fedcba9876543210",
                                            ".twlauncher.update-notours",
                                            "twlauncher.update-0123456789abcdef"}));
  EXPECT_EQ(read_file(exe), installed);
}

TEST_F(UpdaterTest, OffersOnlyANewerReleaseForThisSystem) {
  const std::string sig = keys.sign(newer);
  struct Case {
    const char* name;
    std::string reply;
    std::optional<bool> offered;  // nothing: the check fails with `error`
    const char* error;
  };
  const Case cases[] = {
      {"newer", release_json("0.1.10", server.url("/package"), sig), true, ""},
      {"same version", release_json(TW_VERSION, server.url("/package"), sig), false, ""},
      {"same version, longer form", release_json(TW_VERSION ".0", server.url("/package"), sig), false, ""},
      {"older", release_json("0.1.1", server.url("/package"), sig), false, ""},
      {"another platform only", release_json("9.0.0", server.url("/package"), sig, "windows-x86_64"), std::nullopt,
       "has no build for this system (linux-x86_64)"},
      {"download over plain http elsewhere", release_json("9.0.0", "http://example.com/package", sig), std::nullopt,
       "only over https"},
      {"malformed reply", R"({"version":"9.0.0","platforms":{"linux-x86_64":{"url":"x"}}})", std::nullopt,
       "The update server sent malformed data (missing field `signature`"},
      {"malformed signature", release_json("9.0.0", server.url("/package"), "not a signature"), std::nullopt,
       "malformed data (Malformed signature"},
      {"not JSON", "<html>", std::nullopt, "malformed data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.reply = c.reply;
    Updater updater(*http, settings());
    const auto offer = updater.check();
    if (c.offered) {
      ASSERT_TRUE(offer) << offer.error();
      EXPECT_EQ(offer->has_value(), *c.offered);
      if (!*c.offered) {
        EXPECT_EQ(updater.install([](const Json&) {}).error(), "No update pending.");
      }
    } else {
      ASSERT_FALSE(offer);
      EXPECT_NE(offer.error().find(c.error), std::string::npos) << offer.error();
    }
    EXPECT_EQ(read_file(exe), installed);
  }
}

TEST_F(UpdaterTest, WithoutEndpointOrKeyOffersNothingAndAsksNoOne) {
  for (auto change : std::vector<std::function<void(UpdaterSettings&)>>{[](auto& s) { s.endpoint.clear(); },
                                                                        [](auto& s) { s.public_key.clear(); }}) {
    auto s = settings();
    change(s);
    Updater updater(*http, s);
    const auto offer = updater.check();
    ASSERT_TRUE(offer) << offer.error();
    EXPECT_FALSE(offer->has_value());
    // The page tells "not set up in this build" from "no newer release".
    EXPECT_FALSE(updater.configured());
    EXPECT_EQ(tw::app::offer_json(*offer, updater.configured()), Json({{"available", false}, {"configured", false}}));
  }
  EXPECT_EQ(server.checks, 0);
  EXPECT_TRUE(Updater(*http, settings()).configured());
  EXPECT_EQ(tw::app::offer_json(std::nullopt), Json({{"available", false}}));
}

TEST_F(UpdaterTest, PlainHttpEndpointIsRefusedOutsideTests) {
  auto s = settings();
  s.allow_loopback_http = false;
  const auto offer = Updater(*http, s).check();
  ASSERT_FALSE(offer);
  EXPECT_NE(offer.error().find("only over https"), std::string::npos) << offer.error();
  EXPECT_EQ(server.checks, 0);
}

TEST_F(UpdaterTest, AnExecutableTheUserCannotReplaceIsLeftToThePackageManager) {
  // Root may write anything, so the check runs as an unprivileged user in a child process.
  fs::permissions(exe.parent_path(), fs::perms(0755));
  fs::permissions(exe, fs::perms(0755));
  fs::permissions(dir.path(), fs::perms(0755));
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (::geteuid() == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    } else if (::chmod(exe.parent_path().c_str(), 0555) != 0) {
      ::_exit(4);
    }
    Updater updater(*http, settings());
    const auto offer = updater.check();
    const std::string text = offer ? "offered" : offer.error();
    (void)!::write(pipe_fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  fs::permissions(exe.parent_path(), fs::perms(0755));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(text.find("update it through the system's package manager"), std::string::npos) << text;
  EXPECT_EQ(server.checks, 0);
  EXPECT_EQ(read_file(exe), installed);
}

TEST(UpdaterRules, UpdateAddresses) {
  const std::tuple<const char*, bool, bool> cases[] = {
      {"https://updates.example.com/api/latest.php", false, true},
      {"HTTPS://updates.example.com/x", false, true},
      {"http://updates.example.com/x", true, false},
      {"http://127.0.0.1:8080/x", false, false},
      {"http://127.0.0.1:8080/x", true, true},
      {"http://localhost/x", true, true},
      {"http://[::1]:9/x", true, true},
      {"http://127.0.0.1.example.com/x", true, false},
      {"http://user@127.0.0.1@evil.example/x", true, false},
      {"ftp://127.0.0.1/x", true, false},
      {"file:///usr/bin/twlauncher", true, false},
      {"https://", false, false},
  };
  for (const auto& [url, loopback_ok, accepted] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(tw::app::check_update_url(url, loopback_ok).has_value(), accepted);
  }
}

}  // namespace
