#include "known_folders.hpp"

namespace tw::platform::win {

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR text = nullptr;
  // KF_FLAG_DONT_VERIFY: a folder that was deleted is still the player's folder by name.
  const HRESULT hr = ::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &text);
  std::optional<std::filesystem::path> out;
  if (SUCCEEDED(hr) && text && *text) out = std::filesystem::path(text);
  ::CoTaskMemFree(text);  // also required after a failure
  return out;
}

}  // namespace tw::platform::win
