// Waiting on and writing to a connected socket with a bound on the time, for the loopback
// server's own connection handling. Sockets are passed as the system's handle widened to an
// integer (an int descriptor here, a SOCKET on Windows).
//
// Thread safety: plain functions of one socket; safe on any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tw::platform {

enum class SocketReady { Ready, TimedOut, Failed };

// Waits until `socket` can be read (or, with `for_writing`, written) without blocking, for at
// most `timeout`. A peer that has closed counts as readable (the read then returns 0).
SocketReady wait_socket(std::intptr_t socket, bool for_writing, std::chrono::milliseconds timeout);

// Waits up to `timeout` until any of `sockets` can be read (a listening socket: has a connection
// to accept; a peer that has closed or failed counts too), and sets `readable[i]` (1 or 0) for
// each. `readable` has the size of `sockets`. The number that can be read, 0 on timeout, -1 on
// failure.
int wait_readable(std::span<const std::intptr_t> sockets, std::span<std::uint8_t> readable,
                  std::chrono::milliseconds timeout);

enum class AcceptResult { Accepted, OutOfDescriptors, Retry, Failed };
struct Accepted {
  AcceptResult result;
  std::intptr_t socket = -1;  // when Accepted
};
// Accepts one connection from the listening `socket` (call when it is readable). Reads and
// writes on the new socket block no longer than `io_timeout` each. OutOfDescriptors: the
// process's handle limit is reached; Retry: nothing accepted this time (the peer gave up, a
// signal came); Failed: the listening socket is closed or broken.
Accepted accept_connection(std::intptr_t socket, std::chrono::milliseconds io_timeout);

// Sends up to `size` bytes; a peer that has gone is an error (-1), never a signal.
std::ptrdiff_t send_on_socket(std::intptr_t socket, const char* data, std::size_t size);

}  // namespace tw::platform
