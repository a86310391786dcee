// The browser's application window, the default-program opener, the folder picker and the
// program's own arguments on Windows.
#include "tw/platform/windows/browser_window.hpp"

// windows.h first: the shell headers build on it.
#include "win_util.hpp"

#include <shellapi.h>
#include <shobjidl.h>
#include <winsock2.h>

#include <future>
#include <thread>

#include "processes.hpp"

namespace tw::platform {
namespace {

constexpr wchar_t kCloseWindowClass[] = L"TWLauncherCloseRequests";

LRESULT CALLBACK close_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* on_close = reinterpret_cast<std::function<void()>*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (on_close && (message == WM_CLOSE || (message == WM_ENDSESSION && wparam))) {
    (*on_close)();
    return 0;  // the process ends by itself, once it has closed down
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

constexpr wchar_t kAppPaths[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// The registered path of `exe` under App Paths of `root`, when it names a file that exists.
std::optional<std::filesystem::path> app_path(HKEY root, const wchar_t* exe) {
  const std::wstring key = std::wstring(kAppPaths) + exe;
  DWORD type = 0;
  DWORD size = 0;
  if (::RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, &type, nullptr, &size) !=
          ERROR_SUCCESS ||
      size < sizeof(wchar_t)) {
    return std::nullopt;
  }
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (::RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, &type, value.data(), &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.resize(::wcsnlen(value.c_str(), value.size()));
  // Some installers write the path in quotes.
  if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') value = value.substr(1, value.size() - 2);
  std::error_code ec;
  if (value.empty() || !std::filesystem::is_regular_file(value, ec)) return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> find_browser(const wchar_t* exe) {
  if (auto mine = app_path(HKEY_CURRENT_USER, exe)) return mine;
  return app_path(HKEY_LOCAL_MACHINE, exe);
}

}  // namespace

std::expected<std::string, std::string> open_browser_window(const std::string& url,
                                                            const std::filesystem::path& profile_dir) {
  std::string failures;
  for (const wchar_t* exe : {L"msedge.exe", L"chrome.exe"}) {
    const auto browser = find_browser(exe);
    if (!browser) continue;
    const std::vector<std::string> args = {"--app=" + url, "--user-data-dir=" + win::display(profile_dir),
                                           "--no-first-run", "--no-default-browser-check", "--window-size=1280,800"};
    auto started = win::start_detached(win::narrow(browser->native()), args);
    if (started) return win::narrow(exe);
    failures += win::display(*browser) + ": " + started.error() + "; ";
  }
  if (auto opened = open_in_default_browser(url); !opened) {
    return std::unexpected(failures + "the default browser: " + opened.error());
  }
  return std::string("the default browser");
}

std::expected<void, std::string> open_in_default_browser(const std::string& url) {
  const std::wstring wide = win::widen(url);
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // Values up to 32 are errors; most of them are also the thread's last error.
  if (result <= 32) return std::unexpected(win::last_error_text());
  return {};
}

std::expected<std::optional<std::string>, std::string> pick_folder_dialog(const std::string& title) {
  const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const bool ours = SUCCEEDED(init);  // RPC_E_CHANGED_MODE: COM is already this thread's, in another mode
  struct Uninit {
    bool ours;
    ~Uninit() {
      if (ours) ::CoUninitialize();
    }
  } uninit{ours};

  IFileOpenDialog* dialog = nullptr;
  HRESULT hr = ::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                  reinterpret_cast<void**>(&dialog));
  if (FAILED(hr)) return std::unexpected("Cannot show the folder picker (" + win::system_text(hr) + ")");
  struct Release {
    IUnknown* p;
    ~Release() { p->Release(); }
  } release_dialog{dialog};

  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  if (!title.empty()) dialog->SetTitle(win::widen(title).c_str());
  // No owner: the browser's window belongs to another process.
  hr = dialog->Show(nullptr);
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::string>();
  if (FAILED(hr)) return std::unexpected("Cannot show the folder picker (" + win::system_text(hr) + ")");

  IShellItem* item = nullptr;
  hr = dialog->GetResult(&item);
  if (FAILED(hr)) return std::unexpected("Cannot read the chosen folder (" + win::system_text(hr) + ")");
  Release release_item{item};
  PWSTR path = nullptr;
  hr = item->GetDisplayName(SIGDN_FILESYSPATH, &path);
  if (FAILED(hr)) return std::unexpected("Cannot read the chosen folder (" + win::system_text(hr) + ")");
  std::string chosen = win::narrow(path);
  ::CoTaskMemFree(path);
  return std::optional<std::string>(std::move(chosen));
}

void use_address_exclusively(std::uintptr_t socket) {
  // Windows' address reuse would let another program bind the same port and take connections
  // (and the token in their address) meant for the page.
  const BOOL yes = TRUE;
  ::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
               sizeof yes);
}

std::expected<void, std::string> on_close_request(std::function<void()> on_close) {
  std::promise<std::expected<void, std::string>> made;
  auto ready = made.get_future();
  // The window lives on its own thread, whose message loop runs for as long as the process.
  std::thread([&made, on_close = std::move(on_close)]() mutable {
    WNDCLASSW type{};
    type.lpfnWndProc = close_window_proc;
    type.hInstance = ::GetModuleHandleW(nullptr);
    type.lpszClassName = kCloseWindowClass;
    if (!::RegisterClassW(&type)) {
      made.set_value(std::unexpected("Cannot register the close-request window (" + win::last_error_text() + ")"));
      return;
    }
    // A top-level window that is never shown: close requests reach top-level windows only.
    HWND window = ::CreateWindowExW(0, kCloseWindowClass, L"TWLauncher", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                    type.hInstance, nullptr);
    if (!window) {
      made.set_value(std::unexpected("Cannot make the close-request window (" + win::last_error_text() + ")"));
      return;
    }
    auto* handler = new std::function<void()>(std::move(on_close));  // lives as long as the window
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(handler));
    made.set_value({});
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }).detach();
  return ready.get();
}

std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  for (int i = 0; i < count; ++i) args.push_back(win::narrow(wide[i]));
  ::LocalFree(wide);
  return args;
}

}  // namespace tw::platform
