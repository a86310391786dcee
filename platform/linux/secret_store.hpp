// The per-user credential store on Linux: the freedesktop Secret Service through libsecret.
// When no service answers, storing fails with a clear message; there is no plain-text fallback.
//
// Thread safety: the calls are synchronous D-Bus round trips and may run on any thread.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tw::platform::secret_store {

std::expected<std::optional<std::string>, std::string> load(std::string_view name);
std::expected<void, std::string> store(std::string_view name, std::string_view value);
std::expected<void, std::string> remove(std::string_view name);

}  // namespace tw::platform::secret_store
