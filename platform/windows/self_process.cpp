// Windows cannot replace a running process's image the way exec does: restart_self starts the
// executable afresh and then ends this process at once, without running destructors or exit
// handlers (as exec would not). The new start waits for this one to be gone before it claims
// the single instance, or it would hand its arguments to the process that is ending.
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "processes.hpp"
#include "self_process.hpp"
#include "win_util.hpp"
#include "tw/platform/platform.hpp"

namespace tw::platform {
namespace {

// This process's environment with the restart marker added, as a block for CreateProcessW
// (NUL-separated entries, an empty one at the end). Built apart so that programs other
// threads start meanwhile never see the marker.
std::wstring child_environment() {
  const std::wstring marker = std::wstring(win::kRestartedFromVariable) + L"=";
  std::wstring block;
  if (wchar_t* current = ::GetEnvironmentStringsW()) {
    for (const wchar_t* entry = current; *entry; entry += std::wcslen(entry) + 1) {
      const std::wstring_view text(entry);
      if (text.size() >= marker.size() && ::CompareStringOrdinal(text.data(), static_cast<int>(marker.size()),
                                                                 marker.data(), static_cast<int>(marker.size()),
                                                                 TRUE) == CSTR_EQUAL) {
        continue;
      }
      block.append(text);
      block += L'\0';
    }
    ::FreeEnvironmentStringsW(current);
  }
  block += marker + std::to_wstring(::GetCurrentProcessId());
  block += L'\0';
  block += L'\0';
  return block;
}

}  // namespace

std::expected<void, std::string> restart_self(std::span<const std::string> args) {
  const auto exe = win::own_executable();
  if (!exe) return std::unexpected("Cannot find the launcher's own executable (" + exe.error() + ")");
  const std::string shown = win::display(*exe);
  const std::vector<std::string> arguments(args.begin(), args.end());
  auto line = win::command_line(win::narrow(exe->native()), arguments);
  if (!line) return std::unexpected("Cannot restart " + shown + " (" + line.error() + ")");

  std::wstring environment = child_environment();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // No handle inherited: the web view's helpers end with this process, not with the new one.
  const BOOL started = ::CreateProcessW(exe->c_str(), line->data(), nullptr, nullptr, FALSE,
                                        CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup, &process);
  const DWORD err = ::GetLastError();
  if (!started) return std::unexpected("Cannot restart " + shown + " (" + win::system_text(err) + ")");
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  std::fflush(nullptr);
  ::TerminateProcess(::GetCurrentProcess(), 0);
  return std::unexpected("Cannot restart " + shown + " (this process did not end)");
}

std::optional<std::string> environment_variable(std::string_view name) {
  const std::wstring wide = win::widen(name);
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(wide.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      // Zero is also the length of a variable that is set but empty.
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      return win::narrow(value);
    }
    value.resize(n);  // n counts the terminating NUL when the buffer was too small
  }
}

namespace win {

void wait_for_replaced_process() {
  const auto from = environment_variable(narrow(kRestartedFromVariable));
  if (!from) return;
  ::SetEnvironmentVariableW(kRestartedFromVariable, nullptr);
  const unsigned long pid = std::strtoul(from->c_str(), nullptr, 10);
  if (pid == 0) return;
  Handle old(::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
  if (old) ::WaitForSingleObject(old.get(), 10000);
}

}  // namespace win
}  // namespace tw::platform
