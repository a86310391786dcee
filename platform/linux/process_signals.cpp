// Termination requests go through a self-pipe: the handler only writes one byte (async-signal
// safe), and the waiting thread reads it. SIGPIPE gets an empty handler rather than SIG_IGN
// because an ignored disposition would be inherited by every program the launcher starts.
#include "tw/platform/process_signals.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "sys_error.hpp"

namespace tw::platform {
namespace {

// Signal handlers can reach only static storage.
int wake_pipe[2] = {-1, -1};

void on_broken_pipe(int) {}

void on_termination(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const auto n = ::write(wake_pipe[1], &byte, 1);
  errno = saved;
}

bool install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return ::sigaction(signal_number, &action, nullptr) == 0;
}

}  // namespace

std::expected<void, std::string> prepare_server_process() {
  if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    return std::unexpected("Cannot create the signal pipe (" + posix::errno_text() + ")");
  }
  if (!install(SIGPIPE, &on_broken_pipe) || !install(SIGINT, &on_termination) ||
      !install(SIGTERM, &on_termination) || !install(SIGHUP, &on_termination)) {
    return std::unexpected("Cannot install signal handlers (" + posix::errno_text() + ")");
  }
  return {};
}

void wait_for_termination_request() {
  if (wake_pipe[0] < 0) {
    ::pause();  // not prepared: nothing will wake us but a default-action signal
    return;
  }
  // Both ends are non-blocking (a full pipe must never block the handler), so wait with poll.
  for (;;) {
    pollfd readable{wake_pipe[0], POLLIN, 0};
    if (::poll(&readable, 1, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    char byte;
    if (::read(wake_pipe[0], &byte, 1) == 1) return;
  }
}

}  // namespace tw::platform
