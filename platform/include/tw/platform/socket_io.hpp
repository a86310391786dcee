// Waiting on and writing to a connected socket with a bound on the time, for the loopback
// server's own connection handling. Sockets are passed as the system's handle widened to an
// integer (an int descriptor here, a SOCKET on Windows).
//
// Thread safety: plain functions of one socket; safe on any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tw::platform {

enum class SocketReady { Ready, TimedOut, Failed };

// Waits until `socket` can be read (or, with `for_writing`, written) without blocking, for at
// most `timeout`. A peer that has closed counts as readable (the read then returns 0).
SocketReady wait_socket(std::intptr_t socket, bool for_writing, std::chrono::milliseconds timeout);

// Sends up to `size` bytes; a peer that has gone is an error (-1), never a signal.
std::ptrdiff_t send_on_socket(std::intptr_t socket, const char* data, std::size_t size);

}  // namespace tw::platform
