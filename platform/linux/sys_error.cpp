#include "sys_error.hpp"

#include <cerrno>
#include <cstring>

namespace tw::platform::posix {

std::string system_text(int err) {
  char buf[256];
  return strerror_r(err, buf, sizeof buf);  // the GNU form returns the text, in buf or static
}

std::string errno_text() { return system_text(errno); }

}  // namespace tw::platform::posix
