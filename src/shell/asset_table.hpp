// The generated table behind assets.hpp: one definition per build, written by
// embed_assets.cmake from the built page folder (or from a test fixture folder).
//
// Thread safety: constant data.
#pragma once

#include <span>

#include "shell/assets.hpp"

namespace tw::shell {

// Every embedded file, sorted by path (byte order).
std::span<const Asset> embedded_assets();

}  // namespace tw::shell
