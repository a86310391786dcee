// Checks for path pieces that come from outside (a GUID from a command argument or a meta
// file, a version label) before they are joined to a folder: such a piece must name one entry
// inside that folder and nothing else.
//
// Pure functions; safe on any thread.
#pragma once

#include <string_view>

namespace tw::app {

// False for an empty piece, "." and "..", and for one that holds a path separator ("/" or
// "\"), a drive colon or a NUL byte. Everything else stays inside the folder it is joined to.
inline bool is_safe_path_component(std::string_view piece) {
  if (piece.empty() || piece == "." || piece == "..") return false;
  return piece.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

}  // namespace tw::app
