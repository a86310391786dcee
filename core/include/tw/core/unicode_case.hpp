// Unicode lower-casing of UTF-8 text: the full default mapping (one code point may become
// two, as U+0130 does) with the context rule for the Greek capital sigma, which becomes the
// final form at the end of a word. Used for case-insensitive sort keys.
//
// Pure function over a constant table; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace tw::core {

// Lower-cases `text`. Invalid UTF-8 sequences are replaced with U+FFFD first.
std::string unicode_lower(std::string_view text);

}  // namespace tw::core
