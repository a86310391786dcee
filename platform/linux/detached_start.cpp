// posix_spawnp in a new session with the standard streams on /dev/null, every other
// descriptor closed and every signal at its default disposition, so the program neither
// inherits our sockets nor our ignored signals. glibc's posix_spawn reports a failed exec
// (a missing file, a file that is not executable) as its own result, so "could not be
// started" is known before we return. The child is reaped by a detached thread that waits for
// it; nothing else here waits for children, so no zombie is left however long it runs.
#include "detached_start.hpp"
#include "spawn_argv.hpp"
#include "tw/platform/host_environment.hpp"
#include "sys_error.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace tw::platform::posix {
namespace {

class Attributes {
 public:
  Attributes() {
    ok_ = ::posix_spawnattr_init(&attr_) == 0 && ::posix_spawn_file_actions_init(&actions_) == 0;
  }
  ~Attributes() {
    ::posix_spawnattr_destroy(&attr_);
    ::posix_spawn_file_actions_destroy(&actions_);
  }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;

  bool prepare() {
    if (!ok_) return false;
    sigset_t none, all;
    sigemptyset(&none);
    sigemptyset(&all);
    for (int sig = 1; sig < NSIG; ++sig) {
      if (sig != SIGKILL && sig != SIGSTOP) sigaddset(&all, sig);  // the C library refuses its own
    }
    const short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    return ::posix_spawnattr_setflags(&attr_, flags) == 0 && ::posix_spawnattr_setsigmask(&attr_, &none) == 0 &&
           ::posix_spawnattr_setsigdefault(&attr_, &all) == 0 &&
           ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) == 0 &&
           ::posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0) == 0 &&
           ::posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0) == 0 &&
           ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0;
  }
  posix_spawnattr_t* attr() { return &attr_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }

 private:
  posix_spawnattr_t attr_;
  posix_spawn_file_actions_t actions_;
  bool ok_ = false;
};

// The first `limit` bytes of a small /proc file; empty when it cannot be read.
std::string read_head(const std::filesystem::path& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  std::string text(limit, '\0');
  in.read(text.data(), static_cast<std::streamsize>(limit));
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

}  // namespace

std::expected<void, std::string> start_detached(const std::string& program, const std::vector<std::string>& args) {
  Attributes spawn;
  if (!spawn.prepare()) return std::unexpected(std::string("cannot prepare the process"));

  std::vector<char*> argv = spawn_argv(program, args);

  // The system's own environment, not the one a portable bundle gives the launcher.
  std::vector<std::string> env = host_environment();
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  if (const int rc = ::posix_spawnp(&pid, program.c_str(), spawn.actions(), spawn.attr(), argv.data(), envp.data());
      rc != 0) {
    return std::unexpected(system_text(rc));
  }
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // No thread for the wait: the program runs all the same and is reaped when we exit.
  }
  return {};
}

std::vector<std::string> running_executable_names(const std::filesystem::path& proc_root) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(proc_root, std::filesystem::directory_options::skip_permission_denied, ec);
  if (ec) return names;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string pid = it->path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;

    std::string comm = read_head(it->path() / "comm", 64);
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (!comm.empty()) names.push_back(std::move(comm));

    // argv[0] only; a program path longer than this is not one we look for.
    std::string first = read_head(it->path() / "cmdline", 4096);
    first.resize(std::min(first.size(), first.find('\0')));
    const auto slash = first.find_last_of("/\\");
    if (slash != std::string::npos) first.erase(0, slash + 1);
    if (!first.empty()) names.push_back(std::move(first));
  }
  return names;
}

}  // namespace tw::platform::posix
