// Secrets in the Credential Manager: generic credentials of the current user, named
// "TWLauncher/<name>", the value stored as its UTF-8 bytes.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tw::platform::win::credentials {

std::expected<std::optional<std::string>, std::string> load(std::string_view name);
std::expected<void, std::string> store(std::string_view name, std::string_view value);
std::expected<void, std::string> remove(std::string_view name);

}  // namespace tw::platform::win::credentials
