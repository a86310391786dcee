// Windows has no SIGPIPE: a write to a closed socket fails with an error already. Termination
// requests (Ctrl+C, Ctrl+Break, the console closing, log-off, shut-down) reach the console
// control handler on a thread of the system's, which sets one manual-reset event.
#include "tw/platform/process_signals.hpp"

#include "win_util.hpp"

namespace tw::platform {
namespace {

// The control handler can reach only static storage.
HANDLE termination_requested = nullptr;

BOOL WINAPI on_control(DWORD event) {
  ::SetEvent(termination_requested);
  // Ctrl+C and Ctrl+Break: handled, the process ends on its own once the waiting thread has
  // closed everything. For the console closing, log-off and shut-down the system ends the
  // process as soon as this handler returns, so it holds on while the main thread finishes
  // (the process exits from there; the system's own grace period caps the wait).
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) ::Sleep(10000);
  return TRUE;
}

}  // namespace

std::expected<void, std::string> prepare_server_process() {
  if (!termination_requested) {
    termination_requested = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!termination_requested) {
      return std::unexpected("Cannot create the termination event (" + win::last_error_text() + ")");
    }
  }
  if (!::SetConsoleCtrlHandler(&on_control, TRUE)) {
    return std::unexpected("Cannot install the console control handler (" + win::last_error_text() + ")");
  }
  return {};
}

void wait_for_termination_request() {
  if (!termination_requested) {
    ::Sleep(INFINITE);  // not prepared: nothing will wake us but the process ending
    return;
  }
  ::WaitForSingleObject(termination_requested, INFINITE);
}

}  // namespace tw::platform
