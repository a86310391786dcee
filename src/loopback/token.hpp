// The loopback server's access token, made afresh for each run: 32 random bytes from the
// system's secure generator, as 64 lower-case hex digits.
//
// Thread safety: safe on any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tw::loopback {

std::expected<std::string, std::string> make_token();

// Equal strings, compared in time independent of where they differ.
bool token_equals(std::string_view presented, std::string_view token);

}  // namespace tw::loopback
