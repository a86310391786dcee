// How the Windows back end names an entry from what FindFirstFileExW tells of it.
#pragma once

#include "tw/platform/dir_listing.hpp"
#include "win_util.hpp"

namespace tw::platform::win {

// A reparse point is a link when its tag is a name surrogate (junctions, symbolic links, app
// execution aliases) or when the system gave no tag, as Wine does for the host's symbolic links:
// an unknown redirection is never followed. Other reparse points (cloud-file placeholders of a
// synchronised Documents folder, deduplicated files) hold the player's data and count as what
// their attributes say.
EntryKind entry_kind(DWORD attributes, DWORD reparse_tag);

}  // namespace tw::platform::win
