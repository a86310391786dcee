// The launcher's own folders on Windows: handles on the folders themselves (see
// tw/platform/own_folder.hpp).
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "tw/platform/own_folder.hpp"

namespace tw::platform::win {

std::expected<std::unique_ptr<OwnFolder>, std::string> open_own_folder(const std::filesystem::path& path);

}  // namespace tw::platform::win
