#include "credentials.hpp"

#include "win_util.hpp"

#include <wincred.h>

namespace tw::platform::win::credentials {
namespace {

std::wstring target(std::string_view name) { return L"TWLauncher/" + widen(name); }

// Windows 7 and later take five times the 512 bytes that older headers (MinGW's among them) name.
constexpr size_t kMaxBlob = 5 * 512;

std::string failure(DWORD code) { return "Credential store unavailable (" + system_text(code) + ")"; }

}  // namespace

std::expected<std::optional<std::string>, std::string> load(std::string_view name) {
  PCREDENTIALW cred = nullptr;
  if (!::CredReadW(target(name).c_str(), CRED_TYPE_GENERIC, 0, &cred)) {
    const DWORD err = ::GetLastError();
    if (err == ERROR_NOT_FOUND) return std::nullopt;
    return std::unexpected(failure(err));
  }
  std::string value(reinterpret_cast<const char*>(cred->CredentialBlob), cred->CredentialBlobSize);
  ::SecureZeroMemory(cred->CredentialBlob, cred->CredentialBlobSize);
  ::CredFree(cred);
  return value;
}

std::expected<void, std::string> store(std::string_view name, std::string_view value) {
  if (value.size() > kMaxBlob) {
    return std::unexpected("Credential store unavailable (the secret is longer than " +
                           std::to_string(kMaxBlob) + " bytes)");
  }
  std::wstring target_name = target(name);
  std::wstring user = L"TWLauncher";
  CREDENTIALW cred{};
  cred.Type = CRED_TYPE_GENERIC;
  cred.TargetName = target_name.data();
  cred.UserName = user.data();
  cred.CredentialBlobSize = static_cast<DWORD>(value.size());
  cred.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(value.data()));
  // This user on this computer; an enterprise credential would roam to other machines.
  cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
  if (!::CredWriteW(&cred, 0)) return std::unexpected(failure(::GetLastError()));
  return {};
}

std::expected<void, std::string> remove(std::string_view name) {
  if (!::CredDeleteW(target(name).c_str(), CRED_TYPE_GENERIC, 0)) {
    const DWORD err = ::GetLastError();
    if (err != ERROR_NOT_FOUND) return std::unexpected(failure(err));
  }
  return {};
}

}  // namespace tw::platform::win::credentials
