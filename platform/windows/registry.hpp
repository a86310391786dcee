// The current user's registry: where Steam says it lives, and the join-link schemes. The key
// paths are parameters so tests work under a scratch key of their own and never touch a real
// Steam installation or a real registration.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "win_util.hpp"

namespace tw::platform::win {

inline constexpr wchar_t kSteamKey[] = L"Software\\Valve\\Steam";
inline constexpr wchar_t kClassesKey[] = L"Software\\Classes";

// The text of the value `name` of HKCU\`key`: a plain or expandable string taken literally (no
// variables expanded), a multi-string with its parts joined by line feeds; trailing NULs
// dropped. Nothing when the key or value is missing or holds another type.
std::optional<std::wstring> read_user_string(const wchar_t* key, const wchar_t* name);

// The Steam root from HKCU\`key` "SteamPath", forward slashes turned into backslashes and
// nothing else changed. Nothing when the value is missing, not a string, or empty.
std::optional<std::filesystem::path> steam_root_from_registry(const wchar_t* key = kSteamKey);

// HKCU\`classes`\<scheme>: default "URL:Arma Reforger Join (<scheme>)", "URL Protocol" empty,
// shell\open\command default "\"<exe>\" \"%1\"". Stops at the first failure, which names
// the key or value.
std::expected<void, std::string> register_schemes(std::span<const std::string> schemes,
                                                  const std::filesystem::path& exe,
                                                  const wchar_t* classes = kClassesKey);

// Deletes HKCU\`classes`\<scheme> with everything below it; an absent key is success.
std::expected<void, std::string> unregister_schemes(std::span<const std::string> schemes,
                                                    const wchar_t* classes = kClassesKey);

}  // namespace tw::platform::win
