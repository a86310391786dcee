#include "../../windows/win_util.hpp"
#include "contract.hpp"

namespace tw::platform::contract {

// Wine reports itself through an export of its ntdll that Windows lacks.
bool running_under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace tw::platform::contract
