// The shape of a list of servers to probe, as the page sends it: an array of objects, each read
// by the probe's own reader; an error names the element it is about ("element 2: …").
//
// Thread safety: pure functions.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "app/json.hpp"
#include "tw/core/strict_json.hpp"

namespace tw::app {

// `read_one(const core::json::ObjectReader&)` gives one target or why it cannot.
template <class Target, class ReadOne>
std::expected<std::vector<Target>, std::string> read_probe_targets(const Json& value, ReadOne read_one) {
  if (!value.is_array()) return std::unexpected("invalid type: " + core::json::kind_name(value) + ", expected an array");
  std::vector<Target> targets;
  targets.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const Json& element = value[i];
    const std::string where = "element " + std::to_string(i) + ": ";
    if (!element.is_object()) {
      return std::unexpected(where + "invalid type: " + core::json::kind_name(element) + ", expected an object");
    }
    auto target = read_one(core::json::ObjectReader(element));
    if (!target) return std::unexpected(where + target.error());
    targets.push_back(std::move(*target));
  }
  return targets;
}

}  // namespace tw::app
