// Sizes in the messages the native side writes ("Not enough free space in …").
//
// A plain function; safe on any thread.
#pragma once

#include <cstdint>
#include <string>

namespace tw::app {

// A size as a player reads it: "512 B", "4.0 KB", "1.5 MB", "2.25 GB" (powers of 1024).
std::string format_size(uint64_t bytes);

}  // namespace tw::app
