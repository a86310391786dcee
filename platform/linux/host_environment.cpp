/*
 * Applies variable values that were kept under a prefixed name to an environment list. kept_values
 * parses those entries; host_environment returns the full list with them applied, while
 * host_environment_changes returns only the differences for this process, where no value means the
 * variable is to be unset. The process's own environment is read but not modified.
 */
#include "tw/platform/host_environment.hpp"

#include <map>

extern char** environ;

namespace tw::platform {
namespace {

std::vector<std::string> own_environment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  return env;
}

std::string name_of(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// NAME -> the kept value ("+value" or "-"), from the TWLAUNCHER_HOST_ entries.
std::map<std::string, std::string> kept_values(std::span<const std::string> env) {
  std::map<std::string, std::string> kept;
  const std::string_view prefix = kHostValuePrefix;
  for (const auto& entry : env) {
    if (!entry.starts_with(prefix)) continue;
    const auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    const std::string value = entry.substr(eq + 1);
    // "+" alone keeps an empty value, and a leading "-" marks a variable to leave out; anything
    // else is ignored. A later duplicate replaces an earlier one.
    if (value.empty() || (value[0] != '+' && value[0] != '-')) continue;
    kept[entry.substr(prefix.size(), eq - prefix.size())] = value;
  }
  return kept;
}

}  // namespace

std::vector<std::string> host_environment(std::span<const std::string> env) {
  const auto kept = kept_values(env);
  std::vector<std::string> out;
  for (const auto& entry : env) {
    const std::string name = name_of(entry);
    // With TWLAUNCHER_HOST_LANG=+de, both that entry and LANG=C are dropped here, and LANG=de is
    // added below.
    if (name.starts_with(kHostValuePrefix) || kept.contains(name)) continue;
    out.push_back(entry);
  }
  for (const auto& [name, value] : kept) {
    if (value[0] == '+') out.push_back(name + "=" + value.substr(1));
  }
  return out;
}

std::vector<std::string> host_environment() { return host_environment(own_environment()); }

std::vector<std::pair<std::string, std::optional<std::string>>> host_environment_changes() {
  const auto env = own_environment();
  std::vector<std::pair<std::string, std::optional<std::string>>> changes;
  for (const auto& [name, value] : kept_values(env)) {
    changes.emplace_back(name, value[0] == '+' ? std::optional<std::string>(value.substr(1)) : std::nullopt);
    changes.emplace_back(kHostValuePrefix + name, std::nullopt);
  }
  return changes;
}

}  // namespace tw::platform
