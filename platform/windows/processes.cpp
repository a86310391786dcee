// Every start hands the child exactly the handles it needs through
// PROC_THREAD_ATTRIBUTE_HANDLE_LIST: without it an inheritable pipe end made by another thread
// (24 pings run at once) would leak into this child and keep that pipe open past its own
// program's end.
#include "processes.hpp"

#include "win_util.hpp"

#include <tlhelp32.h>

#include <cctype>
#include <memory>
#include <thread>

namespace tw::platform::win {
namespace {

// An inheritable handle to the null device for a child's unused standard streams.
Handle null_device(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return Handle(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                              nullptr));
}

class AttributeList {
 public:
  explicit AttributeList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
  ~AttributeList() {
    if (ready_) ::DeleteProcThreadAttributeList(list());
  }
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;

  bool prepare() {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_ = std::make_unique<unsigned char[]>(size);
    if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size)) return false;
    ready_ = true;
    return ::UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr) != 0;
  }
  LPPROC_THREAD_ATTRIBUTE_LIST list() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get()); }

 private:
  std::vector<HANDLE> handles_;
  std::unique_ptr<unsigned char[]> storage_;
  bool ready_ = false;
};

// CreateProcessW runs a .bat or .cmd file through cmd.exe, which reads the command line by
// rules of its own: quoting made for the C runtime does not stop "&" or "|" in an argument
// (a join link's address, say) from starting another command.
bool is_batch_file(const std::string& program) {
  std::string_view name(program);
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.remove_suffix(1);  // Windows drops these
  if (name.size() < 4) return false;
  std::string ext(name.substr(name.size() - 4));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".bat" || ext == ".cmd";
}

// The file to run: a path as given; a bare name looked up in the folders of PATH only, with
// ".exe" added when it has no extension. CreateProcessW's own search would look in the
// current folder and this program's folder first, where a planted "ping.exe" would win.
std::expected<std::wstring, std::string> locate(const std::string& program) {
  const std::wstring name = widen(program);
  if (name.find_first_of(L"\\/:") != std::wstring::npos) return name;
  const std::wstring path = widen(environment_variable("PATH").value_or(""));
  std::wstring found(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::SearchPathW(path.c_str(), name.c_str(), L".exe", static_cast<DWORD>(found.size()), found.data(),
                                  nullptr);
    if (n == 0) return std::unexpected(program + " was not found on the search path");
    if (n < found.size()) {
      found.resize(n);
      return found;
    }
    found.resize(n);
  }
}

// Starts `program` with the three standard handles (inherited, and nothing else is).
std::expected<PROCESS_INFORMATION, std::string> start(const std::string& program,
                                                      const std::vector<std::string>& args, DWORD flags,
                                                      HANDLE in, HANDLE out, HANDLE err) {
  if (is_batch_file(program)) {
    return std::unexpected(std::string("batch files are not started (cmd.exe would read their arguments as commands)"));
  }
  auto line = command_line(program, args);
  if (!line) return std::unexpected(line.error());
  const auto application = locate(program);
  if (!application) return std::unexpected(application.error());
  std::vector<HANDLE> handles{in, out};
  if (err != out) handles.push_back(err);
  AttributeList attributes(handles);
  if (!attributes.prepare()) return std::unexpected(last_error_text());

  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdInput = in;
  info.StartupInfo.hStdOutput = out;
  info.StartupInfo.hStdError = err;
  info.lpAttributeList = attributes.list();
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(application->c_str(), line->data(), nullptr, nullptr, TRUE,
                        flags | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                        &info.StartupInfo, &process)) {
    return std::unexpected(last_error_text());
  }
  return process;
}

// Reads `pipe` to its end.
std::string drain(HANDLE pipe) {
  std::string text;
  char buffer[4096];
  DWORD n = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
  return text;  // ERROR_BROKEN_PIPE: every writer has closed its end
}

}  // namespace

std::wstring quote_argument(std::wstring_view arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) return std::wstring(arg);
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

std::expected<std::wstring, std::string> command_line(const std::string& program,
                                                      const std::vector<std::string>& args) {
  if (program.find('"') != std::string::npos) return std::unexpected("the program name holds a double quote");
  if (program.find('\0') != std::string::npos) return std::unexpected("the program name holds a NUL character");
  std::wstring line = L"\"" + widen(program) + L"\"";
  for (const auto& arg : args) {
    if (arg.find('\0') != std::string::npos) return std::unexpected("an argument holds a NUL character");
    line += L' ';
    line += quote_argument(widen(arg));
  }
  if (line.size() >= 32767) return std::unexpected("the command line is longer than Windows allows");
  return line;
}

std::expected<ProcessOutput, std::string> run_captured(const std::string& program,
                                                       const std::vector<std::string>& args) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE raw[4] = {};
  if (!::CreatePipe(&raw[0], &raw[1], &inherit, 0)) return std::unexpected(last_error_text());
  Handle out_read(raw[0]), out_write(raw[1]);
  if (!::CreatePipe(&raw[2], &raw[3], &inherit, 0)) return std::unexpected(last_error_text());
  Handle err_read(raw[2]), err_write(raw[3]);
  // Our read ends stay ours.
  ::SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0);
  Handle in = null_device(GENERIC_READ);
  if (!in) return std::unexpected(last_error_text());

  auto started = start(program, args, CREATE_NO_WINDOW, in.get(), out_write.get(), err_write.get());
  if (!started) return std::unexpected(started.error());
  Handle process(started->hProcess), thread(started->hThread);
  // The child holds its own copies now; ours must close for the reads to see the end.
  out_write.reset();
  err_write.reset();
  in.reset();

  // Both streams at once: reading one to its end first could leave the child blocked on a
  // full pipe of the other.
  ProcessOutput result;
  std::thread err_reader([&] { result.err = drain(err_read.get()); });
  result.out = drain(out_read.get());
  err_reader.join();

  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.get(), &code);
  result.exit_code = static_cast<int>(code);
  return result;
}

std::expected<void, std::string> start_detached(const std::string& program, const std::vector<std::string>& args) {
  Handle in = null_device(GENERIC_READ);
  Handle out = null_device(GENERIC_WRITE);
  if (!in || !out) return std::unexpected(last_error_text());
  auto started = start(program, args, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, in.get(), out.get(), out.get());
  if (!started) return std::unexpected(started.error());
  // Not waited for: a process handle released at once leaves nothing behind.
  ::CloseHandle(started->hThread);
  ::CloseHandle(started->hProcess);
  return {};
}

std::vector<std::string> running_executable_names() {
  std::vector<std::string> names;
  Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return names;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
    if (entry.szExeFile[0]) names.push_back(narrow(entry.szExeFile));
  }
  return names;
}

std::expected<std::filesystem::path, std::string> own_executable() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::unexpected(last_error_text());
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer);
    }
    if (buffer.size() >= 32768) return std::unexpected(std::string("the executable path is too long"));
    buffer.resize(buffer.size() * 2);  // cut short: ask again with room
  }
}

}  // namespace tw::platform::win
