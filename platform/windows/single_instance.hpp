#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "tw/platform/platform.hpp"

namespace tw::platform::win {

// claim_single_instance under the object names made from `name` (the launcher's own is
// "TWLauncher"; tests use one of their own so they never talk to a launcher that runs beside them).
std::expected<InstanceClaim, std::string> claim_instance(std::wstring_view name, std::span<const std::string> args,
                                                         SecondStartHandler on_second_start);

// The pipe a running instance of `name` listens on.
std::expected<std::wstring, std::string> instance_pipe_name(std::wstring_view name);

}  // namespace tw::platform::win
