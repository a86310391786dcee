// DevhostProcess: starts the real twlauncher-devhost in a fixture home of its own (HOME,
// XDG_CONFIG_HOME and XDG_RUNTIME_DIR point into a fresh temporary folder), reads its first
// line for the port and token, and offers calls with the token. Stops it with SIGTERM.
// Beside it, what the devhost tests share: a reader of its event stream, the fixture home's
// usual places (Steam, the game's folders) and mod, and the checks of a reply.
// Header-only: the integration tests are built from their *_test.cpp files alone.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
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

// Reads /api/events on a thread of its own and keeps everything received.
class EventStream {
 public:
  EventStream(const DevhostProcess& host, const std::string& token) : client_(host.client()) {
    thread_ = std::thread([this, token] {
      const auto res = client_.Get(("/api/events?token=" + token).c_str(), [this](const char* data, size_t len) {
        std::lock_guard lock(mu_);
        text_.append(data, len);
        cv_.notify_all();
        return true;
      });
      std::lock_guard lock(mu_);
      status_ = res ? res->status : 0;
      ended_ = true;
      cv_.notify_all();
    });
  }
  ~EventStream() {
    client_.stop();
    thread_.join();
  }

  // Waits until the text received contains `needle` (or the stream ends, or time runs out).
  bool wait_for(const std::string& needle) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return text_.find(needle) != std::string::npos || ended_; }) &&
           text_.find(needle) != std::string::npos;
  }
  bool wait_for_end() {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(40), [&] { return ended_; });
  }
  std::string text() {
    std::lock_guard lock(mu_);
    return text_;
  }
  int status() {
    std::lock_guard lock(mu_);
    return status_;
  }

 private:
  httplib::Client client_;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::string text_;
  int status_ = 0;
  bool ended_ = false;
};

// --- implementation ---------------------------------------------------------------

// Writes a fixture file, making its folders.
inline void put(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The one mod the fixture homes install ("Field Kitchen").
inline constexpr char kGuid[] = "5AB1C2D3E4F50617";

// Where a native Steam client keeps its files in a fixture home.
inline std::filesystem::path steam_root(const std::filesystem::path& home) { return home / ".local" / "share" / "Steam"; }

// The game's Documents folder as Proton keeps it in the Steam library at `library`.
inline std::filesystem::path proton_documents(const std::filesystem::path& library) {
  return library / "steamapps" / "compatdata" / "1874880" / "pfx" / "drive_c" / "users" / "steamuser" /
         "Documents";
}

// The game's own folder in a Documents folder.
inline std::filesystem::path game_folder(const std::filesystem::path& documents) { return documents / "My Games" / "ArmaReforger"; }

// Writes the fixture mod's folder with its meta into `addons`; an empty `version` leaves the
// meta without a version list. Returns the mod's folder.
inline std::filesystem::path put_kitchen_mod(const std::filesystem::path& addons, const std::string& version = "1.0.0") {
  const std::filesystem::path mod = addons / (std::string("Kitchen_") + kGuid);
  const std::string versions = version.empty() ? "" : R"(,"versions":[{"version":")" + version + R"("}])";
  put(mod / "meta", std::string(R"({"meta":{"id":")") + kGuid + R"(","name":"Field Kitchen")" + versions + "}}");
  return mod;
}

// The result of a reply that must be a success (a failed expectation otherwise).
inline Json ok(const DevhostProcess::Reply& reply) {
  EXPECT_TRUE(reply.body.is_object() && reply.body.contains("ok") && reply.body.at("ok") == true) << reply.body.dump();
  return reply.body.is_object() ? reply.body.value("result", Json()) : Json();
}

// The message of a reply that must be a refusal (a failed expectation otherwise).
inline std::string error_of(const DevhostProcess::Reply& reply) {
  EXPECT_TRUE(reply.body.is_object() && reply.body.contains("ok") && reply.body.at("ok") == false) << reply.body.dump();
  const bool named = reply.body.is_object() && reply.body.contains("error") && reply.body.at("error").is_string();
  return named ? reply.body.at("error").get<std::string>() : "";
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
