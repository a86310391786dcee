#include "secret_store.hpp"

#include <libsecret/secret.h>

namespace tw::platform::secret_store {
namespace {

// Entries are found by the application id and the secret's name.
const SecretSchema* schema() {
  static const SecretSchema s = {
      "tarnwick.twlauncher.Secret",
      SECRET_SCHEMA_NONE,
      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

constexpr char kApplication[] = "tarnwick.twlauncher";

std::string take_error(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return "Credential store unavailable (" + text + ")";
}

}  // namespace

std::expected<std::optional<std::string>, std::string> load(std::string_view name) {
  GError* error = nullptr;
  const std::string n(name);
  gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "application", kApplication, "name",
                                             n.c_str(), nullptr);
  if (error) return std::unexpected(take_error(error));
  if (!value) return std::nullopt;
  std::string out(value);
  secret_password_free(value);
  return out;
}

std::expected<void, std::string> store(std::string_view name, std::string_view value) {
  GError* error = nullptr;
  const std::string n(name), v(value), label = "TWLauncher " + n;
  const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), v.c_str(),
                                                 nullptr, &error, "application", kApplication, "name", n.c_str(),
                                                 nullptr);
  if (error || !ok) return std::unexpected(take_error(error));
  return {};
}

std::expected<void, std::string> remove(std::string_view name) {
  GError* error = nullptr;
  const std::string n(name);
  secret_password_clear_sync(schema(), nullptr, &error, "application", kApplication, "name", n.c_str(), nullptr);
  if (error) return std::unexpected(take_error(error));
  return {};  // clearing an absent entry is success
}

}  // namespace tw::platform::secret_store
