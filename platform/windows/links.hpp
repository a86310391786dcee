// Directory junctions, NTFS hard links and removing either without following it.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace tw::platform::win {

// The reparse data of a junction to `absolute_target`: the substitute name in the NT form
// ("\??\C:\...", "\??\UNC\server\share\..."), the print name as given. Nothing when it does
// not fit in one reparse buffer.
std::optional<std::string> mount_point_data(const std::wstring& absolute_target);

// The target stored in mount-point (or directory symbolic-link) reparse data, NT prefix removed.
std::optional<std::filesystem::path> reparse_target(const std::string& data);

std::expected<void, std::string> make_junction(const std::filesystem::path& target, const std::filesystem::path& link);
std::optional<std::filesystem::path> junction_target(const std::filesystem::path& path);
std::expected<void, std::string> remove_link(const std::filesystem::path& path);
std::expected<void, std::string> hard_link_or_copy(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tw::platform::win
