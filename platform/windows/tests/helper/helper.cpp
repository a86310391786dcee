// A small program the process tests start:
//   args                 prints each argument after "args" on a line of its own (UTF-8)
//   flood N              writes N bytes to standard output and N to standard error, interleaved
//   exit N               ends with exit code N
//   mark FILE [ms]       waits ms, then writes into FILE whether it has a console and whether its
//                        standard handles are usable
//   restart FILE         claims a single instance of its own, then restarts itself as "claimed FILE"
//   claimed FILE         claims the single instance and writes into FILE how that went
//   break                on a console of its own, sends itself Ctrl+Break and prints "woken" once
//                        wait_for_termination_request returns ("timeout" after ten seconds)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tw/platform/platform.hpp"
#include "tw/platform/process_signals.hpp"
#include "../../single_instance.hpp"
#include "../../win_util.hpp"

namespace {

void write_out(HANDLE h, const std::string& text) {
  DWORD n = 0;
  ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using tw::platform::win::narrow;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(narrow(argv[i]));
  if (args.empty()) return 2;
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  if (args[0] == "args") {
    for (size_t i = 1; i < args.size(); ++i) write_out(out, args[i] + "\n");
    return 0;
  }
  if (args[0] == "flood" && args.size() == 2) {
    const size_t n = std::strtoul(args[1].c_str(), nullptr, 10);
    const std::string chunk(4096, 'x');
    for (size_t done = 0; done < n; done += chunk.size()) {
      const size_t len = std::min(chunk.size(), n - done);
      write_out(out, chunk.substr(0, len));
      write_out(err, std::string(len, 'e'));
    }
    return 0;
  }
  if (args[0] == "break") {
    // A console with only this process on it, so the event reaches nobody else.
    ::FreeConsole();
    if (!::AllocConsole()) {
      write_out(out, "no console");
      return 6;
    }
    if (!tw::platform::prepare_server_process()) return 7;
    std::thread([out] {
      ::Sleep(10000);
      write_out(out, "timeout");
      ::ExitProcess(5);
    }).detach();
    if (!::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) {
      write_out(out, "cannot send: " + tw::platform::win::last_error_text());
      return 8;
    }
    tw::platform::wait_for_termination_request();
    write_out(out, "woken");
    return 0;
  }
  if (args[0] == "exit" && args.size() == 2) return std::atoi(args[1].c_str());
  if (args[0] == "mark" && args.size() >= 2) {
    if (args.size() == 3) ::Sleep(static_cast<DWORD>(std::atoi(args[2].c_str())));
    const std::string report = std::string("console=") + (::GetConsoleWindow() ? "yes" : "no");
    const HANDLE file = ::CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    write_out(file, report);
    ::CloseHandle(file);
    return 0;
  }
  if (args[0] == "claimed" && args.size() == 2) {
    const auto claim = tw::platform::win::claim_instance(L"TWLauncherRestartTest", {}, [](std::vector<std::string>) {});
    std::string report = !claim ? "error " + claim.error() : claim->guard ? "first" : "handed over";
    report += tw::platform::environment_variable("TWLAUNCHER_RESTARTED_FROM") ? " marker kept" : " marker gone";
    const HANDLE file = ::CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    write_out(file, report);
    ::CloseHandle(file);
    return 0;
  }
  if (args[0] == "restart" && args.size() == 2) {
    // Holding the claim, as the launcher does when it restarts after an update.
    const auto claim = tw::platform::win::claim_instance(L"TWLauncherRestartTest", {}, [](std::vector<std::string>) {});
    if (!claim || !claim->guard) return 4;
    const std::vector<std::string> again{"claimed", args[1]};
    const auto failed = tw::platform::restart_self(again);
    write_out(err, failed.error());
    return 3;
  }
  return 2;
}
