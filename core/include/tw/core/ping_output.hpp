// Reading the system ping tool: which host texts may be handed to it, and the round-trip time
// in its text output. Only the English wording is understood: "time<1ms" (below one
// millisecond) and "time=23ms" / "time=0.068 ms" (a decimal number of milliseconds).
//
// Pure functions; safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tw::core {

// True when every character is an ASCII letter, digit, ".", "-" or ":" and the first is not
// "-" (so the text can never be read as an option or reach a shell). The empty text passes:
// the tool itself then reports the problem.
bool is_pingable_host(std::string_view host);

// The time of the first reply in the tool's output, in whole milliseconds: 1 when the output
// (ASCII case ignored) contains "time<"; else the decimal number right after the first
// "time=" rounded half away from zero and clamped to 0..4294967295; nothing when there is no
// "time=" or no number after it.
std::optional<uint32_t> parse_ping_ms(std::string_view output);

}  // namespace tw::core
