// Small Win32 helpers shared by the Windows back end: UTF-8 <-> UTF-16, the system's text for
// an error code, and an owning handle. Everything crosses the interface as UTF-8; everything
// reaches Win32 as UTF-16 through the ...W functions.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace tw::platform::win {

// UTF-16 of UTF-8 text; invalid bytes become U+FFFD.
std::wstring widen(std::string_view utf8);

// UTF-8 of UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string narrow(std::wstring_view utf16);

// The system's message for a Win32 (or Winsock) error code, without the trailing line break;
// "error N" when the system has none.
std::string system_text(DWORD code);

// system_text(GetLastError()).
std::string last_error_text();

// `path` as the wide-character Win32 functions take it at any length: made absolute and
// normalised, and from 248 characters on (where CreateDirectoryW stops) in the extended form
// `\\?\C:\...` or `\\?\UNC\server\share\...`, which lifts the MAX_PATH limit whether or not
// the system allows long paths. A path already in a `\\?\` or `\\.\` form is kept as it is.
std::wstring long_path(const std::filesystem::path& path);

// A path as the player sees it: backslashes, UTF-8.
std::string display(const std::filesystem::path& path);

// Owns one kernel handle (INVALID_HANDLE_VALUE and null both mean none).
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      h_ = std::exchange(other.h_, nullptr);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  void reset(HANDLE h = nullptr) {
    if (*this) ::CloseHandle(h_);
    h_ = h;
  }
  HANDLE release() { return std::exchange(h_, nullptr); }

 private:
  HANDLE h_ = nullptr;
};

}  // namespace tw::platform::win
