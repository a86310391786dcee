// The JSON value type of the application: objects keep insertion order, so records cross the
// bridge and reach files with their keys in the order their writers give.
//
// A value type: one value is not shared between threads without a lock.
#pragma once

#include <nlohmann/json.hpp>

namespace tw {
using Json = nlohmann::ordered_json;
}  // namespace tw
