#include "tw/platform/new_file.hpp"

#include <fcntl.h>
#include <io.h>
#include "win_util.hpp"

namespace tw::platform {
namespace {

std::string system_text(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n) {
    const int len = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    text.resize(static_cast<size_t>(len));
    WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), text.data(), len, nullptr, nullptr);
  }
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) text.pop_back();
  return text.empty() ? "system error " + std::to_string(code) : text;
}

}  // namespace

// The C runtime of MinGW has no exclusive mode in fopen: CREATE_NEW does it, and the handle is
// then wrapped as a FILE*.
std::expected<std::FILE*, std::string> create_new_file(const std::filesystem::path& path) {
  HANDLE handle = CreateFileW(win::long_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(system_text(GetLastError()));
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return std::unexpected(std::string("cannot open the new file"));
  }
  std::FILE* file = _fdopen(fd, "wb");
  if (!file) {
    _close(fd);
    return std::unexpected(std::string("cannot open the new file"));
  }
  return file;
}

}  // namespace tw::platform
