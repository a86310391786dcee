#include "fake_platform.hpp"

namespace tw::platform {

std::expected<std::optional<std::string>, std::string> FakePlatform::load_secret(std::string_view name) const {
  std::lock_guard lock(mu_);
  if (secrets_error) return std::unexpected(*secrets_error);
  const auto it = secrets_.find(name);
  if (it == secrets_.end()) return std::nullopt;
  return it->second;
}

std::expected<void, std::string> FakePlatform::store_secret(std::string_view name, std::string_view value) const {
  std::lock_guard lock(mu_);
  if (secrets_error) return std::unexpected(*secrets_error);
  secrets_[std::string(name)] = std::string(value);
  return {};
}

std::expected<void, std::string> FakePlatform::delete_secret(std::string_view name) const {
  std::lock_guard lock(mu_);
  if (secrets_error) return std::unexpected(*secrets_error);
  if (const auto it = secrets_.find(name); it != secrets_.end()) secrets_.erase(it);
  return {};
}

std::map<std::string, std::string> FakePlatform::secrets() const {
  std::lock_guard lock(mu_);
  return {secrets_.begin(), secrets_.end()};
}

}  // namespace tw::platform
