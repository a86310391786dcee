// Unicode upper-casing of UTF-8 text: the full default mapping, where one code point may
// become several (U+00DF becomes "SS"). Mod identifiers are compared, and handed to the game,
// in this form.
//
// Pure function over constant tables; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace tw::core {

// Upper-cases `text`. Invalid UTF-8 sequences are replaced with U+FFFD first.
std::string unicode_upper(std::string_view text);

}  // namespace tw::core
