// The generated table behind assets.hpp: one definition per build, written by
// embed_assets.cmake from the built page folder (or from a test fixture folder).
//
// Thread safety: constant data.
#pragma once

#include <span>

#include "page/assets.hpp"

namespace tw::page {

// Every embedded file, sorted by path (byte order).
std::span<const Asset> embedded_assets();

}  // namespace tw::page
