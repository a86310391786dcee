#include "contract.hpp"

namespace tw::platform::contract {

bool running_under_wine() { return false; }

}  // namespace tw::platform::contract
