// The single-instance guard on Windows: a named mutex in this session's namespace decides who
// is first (the system closes it when its holder dies, so a crash never leaves a stale claim),
// and a named pipe carries a later start's arguments to the running instance. Both names hold
// the user's SID and the pipe name the session id, so users and sessions never meet; the pipe's
// default security lets only its creator's user (and administrators) write to it, and it
// refuses remote clients.
//
// The message is tw/core/hand_over.hpp's; the running instance answers kHandOverAck once its
// handler has the arguments, then waits for the peer to close before taking the next one.
#include "win_util.hpp"

#include <sddl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "self_process.hpp"
#include "single_instance.hpp"
#include "tw/core/hand_over.hpp"
#include "tw/platform/platform.hpp"

namespace tw::platform {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using core::kHandOverAck;
// How long the running instance gives one peer; a silent peer costs no more than this. A later
// start waits longer for its answer, as it may queue behind such a peer.
constexpr DWORD kReadTimeoutMs = 2000;
constexpr auto kAnswerTimeout = 10s;
// How long a later start waits for a first instance that holds the mutex but is not listening
// yet (it is still starting) or is ending.
constexpr auto kStartupWait = 5s;

struct Names {
  std::wstring mutex;
  std::wstring pipe;
};

std::expected<Names, std::string> instance_names(std::wstring_view name) {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) {
    return std::unexpected("Cannot read this user's identity (" + win::last_error_text() + ")");
  }
  win::Handle token(raw);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
    return std::unexpected("Cannot read this user's identity (" + win::last_error_text() + ")");
  }
  wchar_t* sid_text = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid_text)) {
    return std::unexpected("Cannot read this user's identity (" + win::last_error_text() + ")");
  }
  const std::wstring sid(sid_text);
  ::LocalFree(sid_text);
  DWORD session = 0;
  ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
  const std::wstring prefix(name);
  return Names{L"Local\\" + prefix + L"-" + sid, L"\\\\.\\pipe\\" + prefix + L"-" + std::to_wstring(session) + L"-" + sid};
}

// One overlapped operation carried to its end. True when it completed within `timeout_ms`
// and `stop` (may be null) was not set first; otherwise it is cancelled.
bool finish(HANDLE pipe, OVERLAPPED& ov, BOOL started, HANDLE stop, DWORD timeout_ms, DWORD& bytes) {
  if (!started) {
    if (::GetLastError() != ERROR_IO_PENDING) return false;
    const HANDLE waits[2] = {ov.hEvent, stop};
    if (::WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, timeout_ms) != WAIT_OBJECT_0) {
      ::CancelIoEx(pipe, &ov);
      ::GetOverlappedResult(pipe, &ov, &bytes, TRUE);
      return false;
    }
  }
  return ::GetOverlappedResult(pipe, &ov, &bytes, FALSE) != 0;
}

class Io {
 public:
  Io(HANDLE pipe, HANDLE stop) : pipe_(pipe), stop_(stop), event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  bool ok() const { return static_cast<bool>(event_); }

  bool read_exact(void* into, size_t n, Clock::time_point deadline) {
    auto* p = static_cast<unsigned char*>(into);
    while (n > 0) {
      DWORD got = 0;
      OVERLAPPED ov = fresh();
      if (!finish(pipe_, ov, ::ReadFile(pipe_, p, static_cast<DWORD>(n), nullptr, &ov), stop_, left(deadline), got) ||
          got == 0) {
        return false;
      }
      p += got;
      n -= got;
    }
    return true;
  }

  bool write_all(const void* from, size_t n, Clock::time_point deadline) {
    const auto* p = static_cast<const unsigned char*>(from);
    while (n > 0) {
      DWORD put = 0;
      OVERLAPPED ov = fresh();
      if (!finish(pipe_, ov, ::WriteFile(pipe_, p, static_cast<DWORD>(n), nullptr, &ov), stop_, left(deadline), put) ||
          put == 0) {
        return false;
      }
      p += put;
      n -= put;
    }
    return true;
  }

  // Waits for a client; false only when stopped.
  bool accept() {
    for (;;) {
      OVERLAPPED ov = fresh();
      DWORD unused = 0;
      if (::ConnectNamedPipe(pipe_, &ov)) return true;
      const DWORD err = ::GetLastError();
      if (err == ERROR_PIPE_CONNECTED) return true;  // it came before we asked
      if (err == ERROR_IO_PENDING && finish(pipe_, ov, FALSE, stop_, INFINITE, unused)) return true;
      if (stopped()) return false;
      // A client that came and went already (ERROR_NO_DATA), or a passing failure: start over
      // on a clean pipe, never leaving later starts without a listener.
      ::DisconnectNamedPipe(pipe_);
      if (::WaitForSingleObject(stop_, err == ERROR_NO_DATA ? 0 : 100) == WAIT_OBJECT_0) return false;
    }
  }

  bool stopped() const { return stop_ && ::WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0; }

 private:
  OVERLAPPED fresh() {
    ::ResetEvent(event_.get());
    OVERLAPPED ov{};
    ov.hEvent = event_.get();
    return ov;
  }
  static DWORD left(Clock::time_point deadline) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<DWORD>(std::max<int64_t>(0, ms));
  }

  HANDLE pipe_;
  HANDLE stop_;
  win::Handle event_;
};

std::optional<std::vector<std::string>> read_message(Io& io) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
  return core::read_hand_over([&](void* into, size_t size) { return io.read_exact(into, size, deadline); });
}

class PipeGuard final : public InstanceGuard {
 public:
  PipeGuard(win::Handle mutex, win::Handle pipe, win::Handle stop, SecondStartHandler handler)
      : mutex_(std::move(mutex)), pipe_(std::move(pipe)), stop_(std::move(stop)), handler_(std::move(handler)) {
    thread_ = std::thread([this] { serve(); });
  }
  ~PipeGuard() override {
    ::SetEvent(stop_.get());
    thread_.join();
  }

 private:
  void serve() {
    Io io(pipe_.get(), stop_.get());
    if (!io.ok()) return;
    while (io.accept()) {
      if (auto args = read_message(io)) {
        try {
          handler_(std::move(*args));
        } catch (...) {
          // The handler only queues work; whatever went wrong there must not end the guard.
        }
        const auto deadline = Clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
        if (io.write_all(&kHandOverAck, 1, deadline)) {
          // Disconnecting drops unread data: let the peer read the answer and close first.
          unsigned char extra;
          io.read_exact(&extra, 1, deadline);
        }
      }
      ::DisconnectNamedPipe(pipe_.get());
      if (io.stopped()) break;
    }
  }

  win::Handle mutex_;
  win::Handle pipe_;
  win::Handle stop_;
  SecondStartHandler handler_;
  std::thread thread_;
};

std::expected<InstanceClaim, std::string> become_first(const Names& names, win::Handle mutex,
                                                      SecondStartHandler handler) {
  // FILE_FLAG_FIRST_PIPE_INSTANCE: if someone else already made a pipe of this name, fail
  // rather than share it.
  win::Handle pipe(::CreateNamedPipeW(names.pipe.c_str(),
                                      PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                      4096, 4096, 0, nullptr));
  if (!pipe) return std::unexpected("Cannot create the instance pipe (" + win::last_error_text() + ")");
  win::Handle stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!stop) return std::unexpected("Cannot create the instance pipe (" + win::last_error_text() + ")");
  InstanceClaim claim;
  claim.guard = std::make_unique<PipeGuard>(std::move(mutex), std::move(pipe), std::move(stop), std::move(handler));
  return claim;
}

// One attempt to hand `args` over. Nothing when no instance is listening right now.
std::optional<std::expected<InstanceClaim, std::string>> hand_over(const Names& names, const std::string& message) {
  win::Handle pipe(::CreateFileW(names.pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
  if (!pipe) {
    if (::GetLastError() == ERROR_PIPE_BUSY) ::WaitNamedPipeW(names.pipe.c_str(), 200);  // another start is talking
    return std::nullopt;
  }
  Io io(pipe.get(), nullptr);
  const auto deadline = Clock::now() + kAnswerTimeout;
  unsigned char ack = 0;
  if (!io.ok() || !io.write_all(message.data(), message.size(), deadline) || !io.read_exact(&ack, 1, deadline) ||
      ack != kHandOverAck) {
    return std::unexpected("The running instance did not take the arguments (" + win::last_error_text() + ")");
  }
  InstanceClaim claim;
  claim.handed_over = true;
  return claim;
}

}  // namespace

std::expected<InstanceClaim, std::string> win::claim_instance(std::wstring_view name, std::span<const std::string> args,
                                                              SecondStartHandler on_second_start) {
  win::wait_for_replaced_process();
  const auto message = core::encode_hand_over(args);
  if (!message) return std::unexpected(message.error());
  const auto names = instance_names(name);
  if (!names) return std::unexpected(names.error());
  const auto give_up = Clock::now() + kStartupWait;
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    win::Handle mutex(::CreateMutexW(nullptr, FALSE, names->mutex.c_str()));
    if (!mutex) return std::unexpected("Cannot create the instance mutex (" + win::last_error_text() + ")");
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return become_first(*names, std::move(mutex), on_second_start);
    mutex.reset();
    if (auto done = hand_over(*names, *message)) return std::move(*done);
    if (Clock::now() >= give_up) {
      return std::unexpected(std::string("Another instance is running but does not answer"));
    }
    std::this_thread::sleep_for(50ms);
  }
}

std::expected<std::wstring, std::string> win::instance_pipe_name(std::wstring_view name) {
  auto names = instance_names(name);
  if (!names) return std::unexpected(names.error());
  return names->pipe;
}

std::expected<InstanceClaim, std::string> claim_single_instance(std::span<const std::string> args,
                                                                SecondStartHandler on_second_start) {
  return win::claim_instance(L"TWLauncher", args, std::move(on_second_start));
}

}  // namespace tw::platform
