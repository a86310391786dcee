// The launcher's icon as PNG bytes, built into the program from packaging/icons/ so that the
// artwork it draws needs no file beside it.
//
// Constant bytes; safe on any thread.
#pragma once

#include <string_view>

namespace tw::app {

std::string_view launcher_icon_png();

}  // namespace tw::app
