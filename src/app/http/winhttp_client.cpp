// The shared HTTP client of the Windows build, on WinHTTP: one session (WinHTTP pools its
// connections per session, and TLS is the system's own with its certificate store), no
// redirects followed, every decoding WinHTTP has, the total time limit of each request kept by a
// deadline that every blocking step is bounded by.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cwctype>
#include <mutex>

#include "app/http/http_client.hpp"
#include "win_util.hpp"

namespace tw::app {
namespace {

using Clock = std::chrono::steady_clock;

using platform::win::narrow;
using platform::win::widen;

// The words the Linux client (libcurl) uses for the same failures, so the page says the same on
// both systems; WinHTTP's own message follows where the system has one.
const char* common_words(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_CANNOT_CONNECT: return "Couldn't connect to server";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "Couldn't resolve host name";
    case ERROR_WINHTTP_TIMEOUT: return "Timeout was reached";
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED: return "SSL connect error";
    case ERROR_WINHTTP_CONNECTION_ERROR: return "Failure when receiving data from the peer";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return "Unsupported protocol";
    case ERROR_WINHTTP_INVALID_URL: return "URL using bad/illegal format or missing URL";
    default: return nullptr;
  }
}

std::string error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS;
  HMODULE module = nullptr;
  if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
    module = GetModuleHandleW(L"winhttp.dll");
    flags |= FORMAT_MESSAGE_FROM_HMODULE;
  } else {
    flags |= FORMAT_MESSAGE_FROM_SYSTEM;
  }
  const DWORD n = FormatMessageW(flags, module, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string system = n ? narrow(std::wstring_view(buffer, n)) : std::string();
  if (buffer) LocalFree(buffer);
  while (!system.empty() && (system.back() == '\n' || system.back() == '\r' || system.back() == ' ' || system.back() == '.')) {
    system.pop_back();
  }
  if (system.empty()) system = "WinHTTP error " + std::to_string(code);
  const char* words = common_words(code);
  return words ? std::string(words) + " (" + system + ")" : system;
}

std::string last_error() { return error_text(GetLastError()); }

struct Handle {
  HINTERNET h = nullptr;
  ~Handle() {
    if (h) WinHttpCloseHandle(h);
  }
};

std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

std::vector<std::pair<std::string, std::string>> parse_headers(const std::string& raw) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t at = raw.find("\r\n");  // the status line comes first
  while (at != std::string::npos && at + 2 < raw.size()) {
    const size_t start = at + 2;
    const size_t end = raw.find("\r\n", start);
    const std::string_view line(raw.data() + start, (end == std::string::npos ? raw.size() : end) - start);
    if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      std::string name = trim(line.substr(0, colon));
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
      out.emplace_back(std::move(name), trim(line.substr(colon + 1)));
    }
    at = end;
  }
  return out;
}

class WinHttpClient final : public HttpClient {
 public:
  WinHttpClient(std::string user_agent, std::optional<std::chrono::milliseconds> timeout)
      : user_agent_(std::move(user_agent)), timeout_(timeout) {}

  ~WinHttpClient() override {
    if (session_) WinHttpCloseHandle(session_);
  }

  std::expected<HttpResponse, std::string> send(const HttpRequest& request) override {
    HttpResponse response;
    bool too_large = false;
    const HttpStreamSink sink = collecting_sink(response, request.max_body, too_large);
    auto done = perform(request, sink);
    if (too_large) return std::unexpected(body_too_large_message(request.max_body));
    if (!done) return std::unexpected(std::move(done.error()));
    return response;
  }

  std::expected<void, std::string> stream(const HttpRequest& request, const HttpStreamSink& sink) override {
    return perform(request, sink);
  }

 private:
  HINTERNET session() {
    std::lock_guard lock(mu_);
    if (!session_) {
      // The system's proxy settings, as a browser on this machine would use them.
      session_ = WinHttpOpen(widen(user_agent_).c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0);
      if (!session_) {
        session_ = WinHttpOpen(widen(user_agent_).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0);
      }
    }
    return session_;
  }

  std::expected<void, std::string> perform(const HttpRequest& request, const HttpStreamSink& sink) {
    const auto limit = request.timeout ? std::optional(*request.timeout) : timeout_;
    const auto deadline = limit ? std::optional(Clock::now() + *limit) : std::nullopt;
    const auto timeout_error = std::unexpected(std::string("Timeout was reached"));

    HINTERNET root = session();
    if (!root) return std::unexpected(last_error());

    std::wstring url = widen(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return std::unexpected(last_error());
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
      return std::unexpected(std::string("Unsupported protocol"));
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    Handle connection{WinHttpConnect(root, host.c_str(), parts.nPort, 0)};
    if (!connection.h) return std::unexpected(last_error());
    const std::wstring method = widen(request.method.empty() ? std::string("GET") : request.method);
    Handle req{WinHttpOpenRequest(connection.h, method.c_str(), path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                  WINHTTP_DEFAULT_ACCEPT_TYPES,
                                  parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0)};
    if (!req.h) return std::unexpected(last_error());

    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(req.h, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
    // Every decoding WinHTTP has, unless the bytes must arrive as stored.
    if (!request.identity_encoding) {
      DWORD decodings = WINHTTP_DECOMPRESSION_FLAG_ALL;
      WinHttpSetOption(req.h, WINHTTP_OPTION_DECOMPRESSION, &decodings, sizeof decodings);
    }

    // Every step gets what is left of the total.
    auto bound_steps = [&]() -> bool {
      if (!deadline) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) return false;
      const int ms = static_cast<int>(std::min<long long>(left, INT_MAX));
      WinHttpSetTimeouts(req.h, ms, ms, ms, ms);
      return true;
    };

    std::wstring headers;
    for (const auto& [name, value] : request.headers) headers += widen(name) + L": " + widen(value) + L"\r\n";
    if (request.identity_encoding) headers += L"Accept-Encoding: identity\r\n";
    if (!headers.empty() &&
        !WinHttpAddRequestHeaders(req.h, headers.c_str(), static_cast<DWORD>(headers.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
      return std::unexpected(last_error());
    }

    if (!bound_steps()) return timeout_error;
    const auto body_size = static_cast<DWORD>(request.body.size());
    if (!WinHttpSendRequest(req.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                            body_size ? const_cast<char*>(request.body.data()) : WINHTTP_NO_REQUEST_DATA, body_size,
                            body_size, 0) ||
        !WinHttpReceiveResponse(req.h, nullptr)) {
      return std::unexpected(last_error());
    }

    DWORD status = 0;
    DWORD size = sizeof status;
    WinHttpQueryHeaders(req.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                        &status, &size, WINHTTP_NO_HEADER_INDEX);
    DWORD raw_size = 0;
    WinHttpQueryHeaders(req.h, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                        &raw_size, WINHTTP_NO_HEADER_INDEX);
    std::wstring raw(raw_size / sizeof(wchar_t), L'\0');
    if (raw_size && WinHttpQueryHeaders(req.h, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(),
                                        &raw_size, WINHTTP_NO_HEADER_INDEX)) {
      raw.resize(raw_size / sizeof(wchar_t));
    } else {
      raw.clear();
    }
    if (sink.head && !sink.head(static_cast<long>(status), parse_headers(narrow(raw)))) {
      return std::unexpected(std::string("Failed writing received data to disk/application"));
    }

    std::string buffer(64 * 1024, '\0');
    while (true) {
      if (!bound_steps()) return timeout_error;
      DWORD read = 0;
      if (!WinHttpReadData(req.h, buffer.data(), static_cast<DWORD>(buffer.size()), &read)) {
        return std::unexpected(last_error());
      }
      if (read == 0) break;
      if (sink.chunk && !sink.chunk(std::string_view(buffer.data(), read))) {
        return std::unexpected(std::string("Failed writing received data to disk/application"));
      }
    }
    return {};
  }

  const std::string user_agent_;
  const std::optional<std::chrono::milliseconds> timeout_;
  std::mutex mu_;
  HINTERNET session_ = nullptr;
};

}  // namespace

std::unique_ptr<HttpClient> make_http_client(const HttpClientOptions& options) {
  if (!http_settings_usable(options)) return std::make_unique<WinHttpClient>(std::string(), std::nullopt);
  return std::make_unique<WinHttpClient>(options.user_agent, options.total_timeout);
}

}  // namespace tw::app
