/*
 * Changes environment variables and, when the guard ends, puts each name back to what it held
 * before its first change.
 */
#include "tw/testing/env_guard.hpp"

#include <cstdlib>

namespace tw::test {
namespace {

void put_env(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // An empty value removes the variable on Windows, which is what unset means.
  ::_putenv_s(name.c_str(), value ? value->c_str() : "");
#else
  if (value) ::setenv(name.c_str(), value->c_str(), 1);
  else ::unsetenv(name.c_str());
#endif
}

}  // namespace

EnvGuard::~EnvGuard() {
  for (const auto& [name, value] : saved_) put_env(name, value);
}

void EnvGuard::set(const std::string& name, const std::string& value) {
  remember(name);
  put_env(name, value);
}

void EnvGuard::unset(const std::string& name) {
  remember(name);
  put_env(name, std::nullopt);
}

void EnvGuard::remember(const std::string& name) {
  // Only the first change saves: after two sets of one name, the value from before both returns.
  if (saved_.contains(name)) return;
  const char* v = std::getenv(name.c_str());
  // An unset variable is kept as nullopt, so the destructor removes it.
  saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
}

}  // namespace tw::test
