/*
 * Reads string values under HKEY_CURRENT_USER, and writes or deletes the per-scheme keys that tell
 * the shell which program opens a link. The Steam lookup is a thin layer over the general string
 * reader, which folds every failure into an empty optional. The write side instead turns the error
 * code into text that names the failing key. Opened keys sit in a small owner that closes them on
 * every return path.
 */
#include "registry.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tw::platform::win {
namespace {

// Owns at most one open key. Copying is deleted because two owners would close the same handle
// twice.
class Key {
 public:
  Key() = default;
  ~Key() {
    if (h_) ::RegCloseKey(h_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  // For an API call to fill. Use it only while the Key is empty: a handle already held would be
  // overwritten without being closed.
  HKEY* out() { return &h_; }
  HKEY get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

std::string key_text(const std::wstring& key) { return "HKEY_CURRENT_USER\\" + narrow(key); }

std::expected<void, std::string> set_string(HKEY key, const wchar_t* name, const std::wstring& value,
                                            const std::wstring& where) {
  // REG_SZ data is counted in bytes and includes the terminating NUL, so an empty string is
  // written as 2 bytes and "abc" as 8.
  const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  const LONG rc = ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
  if (rc != ERROR_SUCCESS) {
    // A null name means the key's default value, so it must not reach narrow.
    const std::string value_name = name ? "\"" + narrow(name) + "\"" : "(default)";
    return std::unexpected(system_text(static_cast<DWORD>(rc)) + ": " + key_text(where) + " " + value_name);
  }
  return {};
}

}  // namespace

std::optional<std::wstring> read_user_string(const wchar_t* key_path, const wchar_t* name) {
  Key key;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, key_path, 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The value may change between the size query and the read: ask again while it grows.
  std::vector<BYTE> data(512);
  DWORD type = 0;
  for (;;) {
    // The call overwrites size with the stored length, so each round has to set it to the buffer's
    // capacity again.
    auto size = static_cast<DWORD>(data.size());
    const LONG rc = ::RegQueryValueExW(key.get(), name, nullptr, &type, data.data(), &size);
    if (rc == ERROR_MORE_DATA) {
      data.resize(size + sizeof(wchar_t));
      continue;
    }
    if (rc != ERROR_SUCCESS) return std::nullopt;
    data.resize(size);
    break;
  }
  // Checked before the bytes are taken as text: a REG_DWORD, for instance, yields nothing.
  if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return std::nullopt;
  std::wstring text(data.size() / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  // Runs after the trailing NULs are gone, so only separators are left to turn: "a\0b\0\0" becomes
  // "a\nb", with no line feeds at the end.
  if (type == REG_MULTI_SZ) std::replace(text.begin(), text.end(), L'\0', L'\n');
  return text;
}

std::optional<std::filesystem::path> steam_root_from_registry(const wchar_t* key) {
  auto text = read_user_string(key, L"SteamPath");
  // An empty value names no folder; joined with "steam.exe" it would mean the working folder.
  if (!text || text->empty()) return std::nullopt;
  std::replace(text->begin(), text->end(), L'/', L'\\');
  return std::filesystem::path(*text);
}

// Existing keys are opened and their values overwritten, so registering again updates the program
// path. A failure leaves the schemes handled before it registered.
std::expected<void, std::string> register_schemes(std::span<const std::string> schemes,
                                                  const std::filesystem::path& exe, const wchar_t* classes) {
  std::wstring exe_text = exe.native();
  std::replace(exe_text.begin(), exe_text.end(), L'/', L'\\');
  // Both parts are quoted so that spaces do not split them: C:/My Apps/x.exe gives "C:\My
  // Apps\x.exe" "%1", where the shell puts the link in place of %1.
  const std::wstring command = L"\"" + exe_text + L"\" \"%1\"";
  for (const auto& scheme : schemes) {
    const std::wstring name = widen(scheme);
    const std::wstring scheme_path = std::wstring(classes) + L"\\" + name;
    Key key;
    LONG rc = ::RegCreateKeyExW(HKEY_CURRENT_USER, scheme_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, key.out(), nullptr);
    if (rc != ERROR_SUCCESS) return std::unexpected(system_text(static_cast<DWORD>(rc)) + ": " + key_text(scheme_path));
    if (auto done = set_string(key.get(), nullptr, L"URL:Arma Reforger Join (" + name + L")", scheme_path); !done) {
      return done;
    }
    if (auto done = set_string(key.get(), L"URL Protocol", L"", scheme_path); !done) return done;

    const std::wstring command_path = scheme_path + L"\\shell\\open\\command";
    Key command_key;
    // Creates the missing shell and open keys on the way down too.
    rc = ::RegCreateKeyExW(HKEY_CURRENT_USER, command_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, command_key.out(), nullptr);
    if (rc != ERROR_SUCCESS) {
      return std::unexpected(system_text(static_cast<DWORD>(rc)) + ": " + key_text(command_path));
    }
    if (auto done = set_string(command_key.get(), nullptr, command, command_path); !done) return done;
  }
  return {};
}

// Stops at the first real failure; schemes before it are already deleted, later ones untouched.
std::expected<void, std::string> unregister_schemes(std::span<const std::string> schemes, const wchar_t* classes) {
  for (const auto& scheme : schemes) {
    const std::wstring scheme_path = std::wstring(classes) + L"\\" + widen(scheme);
    const LONG rc = ::RegDeleteTreeW(HKEY_CURRENT_USER, scheme_path.c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
      return std::unexpected(system_text(static_cast<DWORD>(rc)) + ": " + key_text(scheme_path));
    }
  }
  return {};
}

}  // namespace tw::platform::win
