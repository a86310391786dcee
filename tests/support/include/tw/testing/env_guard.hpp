// Environment variables set or removed for the length of a test, put back as they were after.
//
// Thread safety: none; the process environment is shared, so use it where no other thread of
// the test reads it at the same time.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace tw::test {

class EnvGuard {
 public:
  EnvGuard() = default;
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
  ~EnvGuard();

  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

 private:
  void remember(const std::string& name);
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace tw::test
