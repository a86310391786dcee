// Helpers of the window tests: a private Xvfb display, the real twlauncher started in a fixture
// home with its diagnostic trace on (standard error to a file the test reads), screenshots of
// the display as RGB pixels, and the X windows named like the launcher.
// Header-only: the integration tests are built from their *_test.cpp files alone.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tw/testing/temp_dir.hpp"

extern char** environ;

namespace tw::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using tw::test::make_temp_dir;

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a program to its end with the current environment plus `extra`; returns its exit status
// (-1 when it did not exit normally) and its standard output.
inline std::pair<int, std::string> run_program(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& extra_env = {}) {
  std::string command;
  for (const auto& e : extra_env) command += e + " ";
  for (const auto& a : argv) command += "'" + a + "' ";
  command += "2>/dev/null";
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {-1, out};
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// A process started with posix_spawn, standard output and error going to one file.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log) {
    std::vector<std::string> args = argv, vars = env;
    std::vector<char*> a, e;
    for (auto& s : args) a.push_back(s.data());
    a.push_back(nullptr);
    for (auto& s : vars) e.push_back(s.data());
    e.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int rc = posix_spawnp(&pid_, a[0], &actions, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  }
  ~Process() { terminate(); }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  bool running() {
    if (status_) return false;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == 0) return true;
    status_ = r == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  // The exit status, or nothing when it is still running after `limit`.
  std::optional<int> wait_exit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    return running() ? std::nullopt : status_;
  }
  // Asks the process to end (SIGTERM), then insists. A wrapper such as strace would leave its
  // program running, so the direct children are asked first.
  void terminate() {
    if (!running()) return;
    std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
    for (pid_t child; children >> child;) ::kill(child, SIGTERM);
    ::kill(pid_, SIGTERM);
    if (!wait_exit(20s)) {
      ::kill(pid_, SIGKILL);
      wait_exit(5s);
    }
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Xvfb on a free display number, 1280 × 800, 24-bit.
class XvfbDisplay {
 public:
  XvfbDisplay() : dir_(make_temp_dir("tw-xvfb")) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> env;
    for (char** v = environ; *v; ++v) env.emplace_back(*v);
    process_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                              "1280x800x24", "-nolisten", "tcp"},
                     env, dir_ / "xvfb.log");
    ::close(fds[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      char buf[32];
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    if (number.find('\n') != std::string::npos) name_ = ":" + number.substr(0, number.find('\n'));
  }
  ~XvfbDisplay() {
    process_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // ":N", or empty when Xvfb did not start.
  const std::string& name() const { return name_; }

 private:
  fs::path dir_;
  std::optional<Process> process_;
  std::string name_;
};

// An RGB screenshot of a whole display.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;

  static std::optional<Screenshot> take(const std::string& display, const fs::path& ppm) {
    const auto [status, out] =
        run_program({"/usr/bin/import", "-display", display, "-window", "root", "-depth", "8", ppm.string()});
    if (status != 0) return std::nullopt;
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int maxval = 0;
    Screenshot shot;
    in >> magic >> shot.width >> shot.height >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255 || shot.width <= 0 || shot.height <= 0) return std::nullopt;
    shot.rgb.resize(static_cast<size_t>(shot.width) * shot.height * 3);
    in.read(reinterpret_cast<char*>(shot.rgb.data()), static_cast<std::streamsize>(shot.rgb.size()));
    if (!in) return std::nullopt;
    return shot;
  }

  // Pixels in [x0, x1) × [y0, y1) whose three channels are all above `floor` (light text).
  int light_pixels(int x0, int y0, int x1, int y1, int floor = 150) const {
    int count = 0;
    for (int y = y0; y < std::min(y1, height); ++y) {
      for (int x = x0; x < std::min(x1, width); ++x) {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        if (p[0] > floor && p[1] > floor && p[2] > floor) ++count;
      }
    }
    return count;
  }
};

// The X windows named "TWLauncher" that are on screen (GTK also makes an unmapped leader window
// of that name).
inline int viewable_launcher_windows(const std::string& display) {
  const auto [status, tree] = run_program({"xwininfo", "-display", display, "-root", "-tree"});
  if (status != 0) return -1;
  int count = 0;
  std::istringstream lines(tree);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("\"TWLauncher\":") == std::string::npos) continue;
    std::istringstream words(line);
    std::string id;
    words >> id;
    const auto [s, info] = run_program({"xwininfo", "-display", display, "-id", id});
    if (s == 0 && info.find("Map State: IsViewable") != std::string::npos) ++count;
  }
  return count;
}

}  // namespace tw::testing
