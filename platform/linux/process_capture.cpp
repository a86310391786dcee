// posix_spawnp with standard input on /dev/null and standard output and error on two pipes,
// drained together with poll (draining one after the other could block the child on a full
// pipe), then waitpid. The pipes are close-on-exec, so a program started at the same time by
// another thread does not hold our write ends open and delay the end of our streams.
#include "process_capture.hpp"
#include "spawn_argv.hpp"
#include "tw/platform/host_environment.hpp"
#include "sys_error.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace tw::platform::posix {
namespace {

struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
};

class SpawnActions {
 public:
  SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  bool ok_ = false;
};

// Reads both pipes until each reports end of stream.
std::expected<void, std::string> drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  char buf[16384];
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;  // end of stream (or a broken pipe: nothing more will come)
        --open;
      }
    }
  }
  return {};
}

}  // namespace

std::expected<ProcessOutput, std::string> run_captured(const std::string& program, const std::vector<std::string>& args) {
  Pipe out, err;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(system_text(errno));
  out.read = fds[0];
  out.write = fds[1];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(system_text(errno));
  err.read = fds[0];
  err.write = fds[1];

  SpawnActions actions;
  if (!actions.ok() || ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0) != 0 ||
      ::posix_spawn_file_actions_adddup2(actions.get(), out.write, 1) != 0 ||
      ::posix_spawn_file_actions_adddup2(actions.get(), err.write, 2) != 0) {
    return std::unexpected(std::string("cannot prepare the process"));
  }

  std::vector<char*> argv = spawn_argv(program, args);

  // The system's own environment, not the one a portable bundle gives the launcher.
  std::vector<std::string> env = host_environment();
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  if (const int rc = ::posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv.data(), envp.data()); rc != 0) {
    return std::unexpected(system_text(rc));
  }
  ::close(out.write);
  out.write = -1;
  ::close(err.write);
  err.write = -1;

  ProcessOutput result;
  const auto drained = drain(out.read, err.read, result.out, result.err);
  if (!drained) {
    // Stop reading: a child blocked on a full pipe then ends with a broken pipe instead of
    // keeping waitpid waiting.
    ::close(out.read);
    out.read = -1;
    ::close(err.read);
    err.read = -1;
  }

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(system_text(errno));
  }
  if (!drained) return std::unexpected(drained.error());
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace tw::platform::posix
