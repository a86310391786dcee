// Starting a program detached, and the process list, against real processes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "temp_home.hpp"
#include "tw/platform/host_environment.hpp"
#include "tw/platform/platform.hpp"

extern char** environ;

namespace tw::platform {
namespace {

using namespace std::chrono_literals;
using testing::TempHomeTest;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Polls `done` for up to 20 s: processes start and end on the system's time, not ours.
template <class F>
bool eventually(F done) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return done();
}

class DetachedStartTest : public TempHomeTest {
 protected:
  std::unique_ptr<Platform> platform_ = make_native_platform();
};

TEST_F(DetachedStartTest, StartsInANewSessionWithTheArgumentsAndIsReapedWithoutBeingWaitedFor) {
  // A descriptor the launcher holds open without close-on-exec must not reach the program.
  const int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 3);

  const fs::path dir = root_ / "Steam dir";
  const fs::path out = root_ / "report";
  const fs::path release = root_ / "release";
  const fs::path script = dir / "steam.sh";
  put(script,
      "#!/bin/sh\n"
      // The streams as the program got them, before the report's own redirection.
      "in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1); err=$(readlink /proc/$$/fd/2)\n"
      "leak=no; if [ -e /proc/$$/fd/" + std::to_string(leaked) + " ]; then leak=yes; fi\n"
      "{ for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done\n"
      "  printf 'pid=%s\\n' $$\n"
      "  printf 'stat=%s\\n' \"$(cat /proc/$$/stat)\"\n"
      "  printf 'stdin=%s\\n' \"$in\"\n"
      "  printf 'stdout=%s\\n' \"$out\"\n"
      "  printf 'stderr=%s\\n' \"$err\"\n"
      "  printf 'leaked=%s\\n' \"$leak\"\n"
      "} > '" + out.string() + ".part'\n"
      "mv '" + out.string() + ".part' '" + out.string() + "'\n"
      "while [ ! -e '" + release.string() + "' ]; do sleep 0.05; done\n");
  fs::permissions(script, fs::perms::owner_all);

  // The program blocks until released, so returning at all shows the start did not wait.
  const auto started = platform_->start_detached(script.string(), {"-applaunch", "1874880", "a b", "-x\"y"});
  ::close(leaked);
  ASSERT_TRUE(started) << started.error();
  ASSERT_TRUE(eventually([&] { return fs::exists(out); }));

  std::istringstream report(read_all(out));
  std::vector<std::string> args;
  std::string line, pid, stat, stdin_target, stdout_target, stderr_target, leak;
  while (std::getline(report, line)) {
    if (line.starts_with("arg=")) args.push_back(line.substr(4));
    if (line.starts_with("pid=")) pid = line.substr(4);
    if (line.starts_with("stat=")) stat = line.substr(5);
    if (line.starts_with("stdin=")) stdin_target = line.substr(6);
    if (line.starts_with("stdout=")) stdout_target = line.substr(7);
    if (line.starts_with("stderr=")) stderr_target = line.substr(7);
    if (line.starts_with("leaked=")) leak = line.substr(7);
  }
  EXPECT_EQ(args, (std::vector<std::string>{"-applaunch", "1874880", "a b", "-x\"y"}));
  EXPECT_EQ(stdin_target, "/dev/null");
  EXPECT_EQ(stdout_target, "/dev/null");
  EXPECT_EQ(stderr_target, "/dev/null");
  EXPECT_EQ(leak, "no");
  // /proc/<pid>/stat: pid (comm) state ppid pgrp session ...; a session leader's session is
  // its own pid.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string state, ppid, pgrp, session;
  fields >> state >> ppid >> pgrp >> session;
  EXPECT_EQ(session, pid);
  EXPECT_EQ(pgrp, pid);
  EXPECT_NE(session, std::to_string(::getsid(0)));

  // Once it ends it is reaped: a zombie would keep its /proc entry.
  put(release, "");
  EXPECT_TRUE(eventually([&] { return !fs::exists("/proc/" + pid); })) << read_all("/proc/" + pid + "/stat");
}

TEST_F(DetachedStartTest, AProgramThatCannotStartIsAnErrorWithTheSystemText) {
  const fs::path plain = root_ / "not-executable.sh";
  put(plain, "#!/bin/sh\n");
  fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    fs::path program;
    std::string error;
  } cases[] = {
      {root_ / "nowhere" / "steam.sh", "No such file or directory"},
      {plain, "Permission denied"},
      {root_, "Permission denied"},  // a folder
  };
  for (const auto& c : cases) {
    const auto started = platform_->start_detached(c.program.string(), {"-applaunch", "1874880"});
    ASSERT_FALSE(started) << c.program;
    EXPECT_EQ(started.error(), c.error) << c.program;
  }
}

// A sleeping process started with the given argv[0], by `path` (a link whose name the kernel
// takes as the process name). Killed and reaped when destroyed.
class Sleeper {
 public:
  Sleeper(const std::string& path, const std::string& argv0) {
    const std::string script = "exec -a \"$0\" \"$1\" 30";
    std::vector<std::string> args{"bash", "-c", script, argv0, path};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, "/bin/bash", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~Sleeper() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

TEST_F(DetachedStartTest, ProcessListHasTheKernelNameAndTheFileNameOfTheFirstArgument) {
  const fs::path link = root_ / "twprobe-comm";  // short enough for the kernel's 15 characters
  fs::create_symlink("/bin/sleep", link);

  const auto names_now = [&] { return platform_->running_executable_names(); };
  const auto has = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  ASSERT_FALSE(has(names_now(), "twprobe-argv0"));

  Sleeper by_link(link.string(), "twprobe-argv0");
  // How a compatibility layer shows a Windows program: a drive path with backslashes.
  Sleeper windows_path("/bin/sleep", "Z:\\games\\Arma Reforger\\twprobe-win.exe");
  Sleeper unix_path("/bin/sleep", "/opt/games/twprobe-unix.exe");
  ASSERT_TRUE(by_link.started() && windows_path.started() && unix_path.started());

  std::vector<std::string> names;
  ASSERT_TRUE(eventually([&] {
    names = names_now();
    return has(names, "twprobe-argv0") && has(names, "twprobe-win.exe") && has(names, "twprobe-unix.exe");
  }));
  EXPECT_TRUE(has(names, "twprobe-comm"));
}

// Started from the portable bundle, the launcher's library path and module folders are the
// bundle's; the programs it starts for the player get the system's own values back.
TEST(HostEnvironment, WhatTheBundleChangedIsPutBack) {
  const std::vector<std::string> env{
      "HOME=/home/p",
      "LD_LIBRARY_PATH=/opt/twlauncher/lib",
      "TWLAUNCHER_HOST_LD_LIBRARY_PATH=-",
      "XDG_DATA_DIRS=/opt/twlauncher/share:/usr/share",
      "TWLAUNCHER_HOST_XDG_DATA_DIRS=+/usr/share",
      "GIO_MODULE_DIR=/opt/twlauncher/lib/gio/modules",
      "TWLAUNCHER_HOST_GIO_MODULE_DIR=+",
      "TWLAUNCHER_HOST_BROKEN=?",  // not a kept value: dropped, nothing put back
  };
  auto out = host_environment(env);
  std::sort(out.begin(), out.end());
  EXPECT_EQ(out, (std::vector<std::string>{"GIO_MODULE_DIR=", "HOME=/home/p", "XDG_DATA_DIRS=/usr/share"}));
  // Outside a bundle nothing changes.
  const std::vector<std::string> plain{"HOME=/home/p", "LD_LIBRARY_PATH=/usr/local/lib"};
  EXPECT_EQ(host_environment(plain), plain);
}

TEST_F(DetachedStartTest, ProgramsGetTheSystemsEnvironmentNotTheBundles) {
  env_.set("LD_LIBRARY_PATH", "/opt/twlauncher/lib");
  env_.set("TWLAUNCHER_HOST_LD_LIBRARY_PATH", "-");
  env_.set("XDG_DATA_DIRS", "/opt/twlauncher/share:/usr/share");
  env_.set("TWLAUNCHER_HOST_XDG_DATA_DIRS", "+/usr/share");
  const fs::path out = root_ / "env.txt";
  ASSERT_TRUE(platform_->start_detached("/bin/sh", {"-c", "env > '" + out.string() + ".part' && mv '" + out.string() +
                                                              ".part' '" + out.string() + "'"}));
  ASSERT_TRUE(eventually([&] { return fs::exists(out); }));
  const std::string seen = read_all(out);
  EXPECT_EQ(seen.find("LD_LIBRARY_PATH"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("TWLAUNCHER_HOST_"), std::string::npos) << seen;
  EXPECT_NE(seen.find("\nXDG_DATA_DIRS=/usr/share\n"), std::string::npos) << seen;
  // The ping tool's runs too.
  const auto captured = platform_->run_captured("/bin/sh", {"-c", "echo \"[$LD_LIBRARY_PATH]\""});
  ASSERT_TRUE(captured);
  EXPECT_EQ(captured->out, "[]\n");
}

}  // namespace
}  // namespace tw::platform
