// The launcher's own folders on POSIX: a descriptor per folder and the *at calls (see
// tw/platform/own_folder.hpp). Shared by the Linux back end and the test fake.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "tw/platform/own_folder.hpp"

namespace tw::platform::posix {

std::expected<std::unique_ptr<OwnFolder>, std::string> open_own_folder(const std::filesystem::path& path);

}  // namespace tw::platform::posix
