// The port of the launcher's loopback address, kept from one run to the next: the browser keeps
// the page's local storage (the last session, the server list's settings) per origin, and the
// origin includes the port, so a new port each run would forget them.
//
// Thread safety: pure file functions; call from one thread.
#pragma once

#include <filesystem>
#include <optional>

namespace tw::browser_window {

// The port remembered in `file`, or nothing when there is none or it is not a port number.
std::optional<int> remembered_port(const std::filesystem::path& file);

// Remembers `port` in `file` (its folder made when missing). Best effort: a failure only means
// the next run may get another port.
void remember_port(const std::filesystem::path& file, int port);

}  // namespace tw::browser_window
