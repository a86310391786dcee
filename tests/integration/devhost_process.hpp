// DevhostProcess: starts the real twlauncher-devhost in a fixture home of its own (HOME,
// XDG_CONFIG_HOME and XDG_RUNTIME_DIR point into a fresh temporary folder), reads its first
// line for the port and token, and offers calls with the token. Stops it with SIGTERM.
// Header-only: the integration tests are built from their *_test.cpp files alone.
#pragma once

#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/json.hpp"
#include "tw/testing/temp_dir.hpp"

namespace tw::testing {

class DevhostProcess {
 public:
  // `flags` are the devhost's own; the in-memory secret store keeps tests off the desktop's.
  // `home_leaf`, when given, is the fixture home's own folder name inside the temporary
  // folder (a name a player's home might have).
  explicit DevhostProcess(std::vector<std::string> flags = {"--secrets", "memory"},
                          const std::function<void(const std::filesystem::path& home)>& prepare = {},
                          const std::string& home_leaf = {});
  ~DevhostProcess();
  DevhostProcess(const DevhostProcess&) = delete;
  DevhostProcess& operator=(const DevhostProcess&) = delete;

  const std::string& first_line() const { return first_line_; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& token() const { return token_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The fixture home; its ".config" is XDG_CONFIG_HOME.
  const std::filesystem::path& home() const { return home_; }

  // A client for 127.0.0.1:port, without any token.
  httplib::Client client() const;

  struct Reply {
    int status = 0;  // 0: no HTTP answer at all
    Json body;       // the parsed JSON reply, null when the body was not JSON
  };
  // POST /api/invoke/<command> with the bearer token and `body` as it stands.
  Reply invoke(std::string_view command, const std::string& body = "");
  Reply invoke(std::string_view command, const Json& args) { return invoke(command, args.dump()); }
  // POST /api/second-start {"args": args}.
  Reply second_start(const std::vector<std::string>& args);

  bool running();
  // SIGTERM, then waits; returns the exit status (-1 when it did not exit normally).
  int stop();

  // Runs the devhost with `flags` to its end (for flags it must refuse); returns its exit status.
  static int run_to_exit(const std::vector<std::string>& flags);

 private:
  std::filesystem::path home_;
  bool leaf_home_ = false;
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  std::optional<int> exit_status_;
  std::string first_line_;
  int port_ = 0;
  std::string token_;
};

// --- implementation ---------------------------------------------------------------

// Writes a fixture file, making its folders.
inline void put(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

namespace detail {

inline std::filesystem::path make_temp_home(const std::string& leaf = {}) {
  std::filesystem::path home = tw::test::make_temp_dir("tw-devhost");
  if (!leaf.empty()) home /= leaf;
  std::filesystem::create_directories(home / ".config");
  std::filesystem::create_directories(home / "run");
  ::chmod((home / "run").c_str(), 0700);
  return home;
}

// The fixture environment: the home folders, PATH, and the sanitizers' settings if any.
inline std::vector<std::string> environment(const std::filesystem::path& home) {
  std::vector<std::string> env{"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                               "XDG_RUNTIME_DIR=" + (home / "run").string()};
  for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
  }
  return env;
}

inline pid_t spawn(const std::vector<std::string>& flags, const std::vector<std::string>& env, int stdout_fd) {
  std::vector<std::string> args{TW_DEVHOST_EXE};
  args.insert(args.end(), flags.begin(), flags.end());
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_copy = env;
  for (auto& e : env_copy) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, TW_DEVHOST_EXE, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("posix_spawn failed");
  return pid;
}

inline int decode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace detail

inline DevhostProcess::DevhostProcess(std::vector<std::string> flags,
                                      const std::function<void(const std::filesystem::path&)>& prepare,
                                      const std::string& home_leaf)
    : home_(detail::make_temp_home(home_leaf)), leaf_home_(!home_leaf.empty()) {
  if (prepare) prepare(home_);
  // A test client writing to a closed stream must fail, not kill the test binary.
  std::signal(SIGPIPE, SIG_IGN);
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = detail::spawn(flags, detail::environment(home_), pipe_fds[1]);
  ::close(pipe_fds[1]);
  stdout_fd_ = pipe_fds[0];

  // The first line, within a generous time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string line;
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{stdout_fd_, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[512];
    const ssize_t n = ::read(stdout_fd_, buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<size_t>(n));
  }
  first_line_ = line.substr(0, line.find('\n'));
  // "devhost listening on http://127.0.0.1:PORT/?token=TOKEN"
  constexpr std::string_view kLead = "devhost listening on http://127.0.0.1:";
  const std::string_view rest = std::string_view(first_line_).substr(std::min(first_line_.size(), kLead.size()));
  const auto slash = rest.find("/?token=");
  if (first_line_.starts_with(kLead) && slash != std::string_view::npos && slash > 0 &&
      rest.substr(0, slash).find_first_not_of("0123456789") == std::string_view::npos) {
    port_ = std::stoi(std::string(rest.substr(0, slash)));
    token_ = std::string(rest.substr(slash + 8));
  }
}

inline DevhostProcess::~DevhostProcess() {
  stop();
  if (stdout_fd_ >= 0) ::close(stdout_fd_);
  std::error_code ec;
  std::filesystem::remove_all(leaf_home_ ? home_.parent_path() : home_, ec);
}

inline httplib::Client DevhostProcess::client() const {
  httplib::Client cli("127.0.0.1", port_);
  cli.set_read_timeout(60, 0);
  return cli;
}

inline DevhostProcess::Reply DevhostProcess::invoke(std::string_view command, const std::string& body) {
  auto cli = client();
  const httplib::Headers headers{{"Authorization", "Bearer " + token_}};
  const auto res = cli.Post(("/api/invoke/" + std::string(command)).c_str(), headers, body, "application/json");
  if (!res) return {};
  return {res->status, Json::parse(res->body, nullptr, false)};
}

inline DevhostProcess::Reply DevhostProcess::second_start(const std::vector<std::string>& args) {
  auto cli = client();
  const httplib::Headers headers{{"Authorization", "Bearer " + token_}};
  const auto res = cli.Post("/api/second-start", headers, Json{{"args", args}}.dump(), "application/json");
  if (!res) return {};
  return {res->status, Json::parse(res->body, nullptr, false)};
}

inline bool DevhostProcess::running() {
  if (exit_status_ || pid_ < 0) return false;
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  exit_status_ = r == pid_ ? detail::decode(status) : -1;
  return false;
}

inline int DevhostProcess::stop() {
  if (pid_ < 0) return -1;
  if (running()) {
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (running()) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      exit_status_ = -1;
    }
  }
  return exit_status_.value_or(-1);
}

inline int DevhostProcess::run_to_exit(const std::vector<std::string>& flags) {
  const auto home = detail::make_temp_home();
  const pid_t pid = detail::spawn(flags, detail::environment(home), -1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return detail::decode(status);
}

// The devhost's command table as it prints it (`--list-commands`): the one list of commands,
// read from the program rather than restated by a test. Empty when it cannot be read.
inline Json devhost_command_table() {
  std::string text;
  if (FILE* p = ::popen((std::string("'") + TW_DEVHOST_EXE + "' --list-commands").c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
    if (::pclose(p) != 0) return Json::array();
  }
  const Json table = Json::parse(text, nullptr, false);
  return table.is_array() ? table : Json::array();
}

}  // namespace tw::testing
