// The launcher's icon as PNG bytes, built into the program from packaging/icons/ so that the
// artwork it draws needs no file beside it.
#pragma once

#include <string_view>

namespace tw::app {

std::string_view launcher_icon_png();

}  // namespace tw::app
