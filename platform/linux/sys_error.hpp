// The system's text for an errno value, for the Linux back end's error messages. The
// counterpart of win_util's system_text on Windows.
//
// Thread safety: safe on any thread (strerror_r, never the shared buffer of strerror).
#pragma once

#include <string>

namespace tw::platform::posix {

// The system's message for `err`, e.g. "No such file or directory".
std::string system_text(int err);

// system_text(errno), read at the call.
std::string errno_text();

}  // namespace tw::platform::posix
