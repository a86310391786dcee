// Process-wide signal handling for programs that serve sockets (the devhost). Two needs:
// a write to a socket whose peer has gone must fail with an error instead of ending the process,
// and a request to terminate (Ctrl+C, SIGTERM) must reach the program as an ordinary wake-up
// so it can close its streams and stop cleanly.
//
// The handlers installed here are reset to the defaults in programs the process starts (nothing
// is ignored or blocked that a child would inherit).
//
// Thread safety: call `prepare_server_process` once, first thing in main, before any thread
// starts; `wait_for_termination_request` may then be called from one thread.
#pragma once

#include <expected>
#include <string>

namespace tw::platform {

std::expected<void, std::string> prepare_server_process();

// Blocks until the process is asked to terminate (returns at once if it already was).
void wait_for_termination_request();

}  // namespace tw::platform
