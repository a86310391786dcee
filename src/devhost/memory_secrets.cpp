#include "devhost/memory_secrets.hpp"

namespace tw::devhost {

std::expected<std::optional<std::string>, std::string> MemorySecretsPlatform::load_secret(
    std::string_view name) const {
  std::lock_guard lock(mu_);
  const auto it = secrets_.find(name);
  if (it == secrets_.end()) return std::nullopt;
  return it->second;
}

std::expected<void, std::string> MemorySecretsPlatform::store_secret(std::string_view name,
                                                                     std::string_view value) const {
  std::lock_guard lock(mu_);
  secrets_.insert_or_assign(std::string(name), std::string(value));
  return {};
}

std::expected<void, std::string> MemorySecretsPlatform::delete_secret(std::string_view name) const {
  std::lock_guard lock(mu_);
  if (const auto it = secrets_.find(name); it != secrets_.end()) secrets_.erase(it);
  return {};
}

std::map<std::string, std::string, std::less<>> MemorySecretsPlatform::snapshot() const {
  std::lock_guard lock(mu_);
  return secrets_;
}

}  // namespace tw::devhost
