#pragma once

#include <optional>

namespace tw::platform::win {

// Set by restart_self for the new start: the id of the process it replaces, which still holds
// the single-instance claim for the moment it takes to end.
inline constexpr wchar_t kRestartedFromVariable[] = L"TWLAUNCHER_RESTARTED_FROM";

// Waits (at most a few seconds) for the process restart_self replaced to end, then clears the
// variable so programs started later do not see it. Nothing to do in an ordinary start.
void wait_for_replaced_process();

}  // namespace tw::platform::win
