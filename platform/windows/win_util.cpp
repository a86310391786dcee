#include "win_util.hpp"

#include <algorithm>

#include "tw/core/utf8.hpp"

namespace tw::platform::win {

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  // Without MB_ERR_INVALID_CHARS, invalid sequences become U+FFFD.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(std::max(n, 0)), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// By hand rather than WideCharToMultiByte, whose handling of lone surrogates has changed
// between Windows versions; file names may hold them, and the page must get valid UTF-8.
std::string narrow(std::wstring_view utf16) { return core::utf8_from_utf16(utf16); }

std::string system_text(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
  if (buffer) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  if (text.empty()) return "error " + std::to_string(code);
  return narrow(text);
}

std::string last_error_text() { return system_text(::GetLastError()); }

std::wstring long_path(const std::filesystem::path& path) {
  const std::wstring& text = path.native();
  if (text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\")) return text;
  if (text.empty()) return text;
  // GetFullPathNameW turns slashes into backslashes and resolves "." and ".."; the extended form would take
  // them literally.
  std::wstring full(std::max<size_t>(text.size() + 1, MAX_PATH), L'\0');
  for (;;) {
    const DWORD n = ::GetFullPathNameW(text.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return text;  // let the call that uses it report the problem
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.resize(n);
  }
  constexpr size_t kShortEnough = MAX_PATH - 12;
  if (full.size() < kShortEnough) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::string display(const std::filesystem::path& path) {
  std::wstring text = path.native();
  std::replace(text.begin(), text.end(), L'/', L'\\');
  return narrow(text);
}

}  // namespace tw::platform::win
