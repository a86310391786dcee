// libcurl behind HttpClient.
//
// Sharing: one CURLSH holds the DNS cache and the TLS session cache for every transfer, guarded
// by one mutex per kind of shared data. Open connections are not put in the share: this libcurl
// does not support one connection cache used by concurrent threads. Instead finished easy
// handles go back to a small pool and keep their live connections, so a later request to the
// same host (from any thread) reuses one.
//
// Redirects are not followed: a 3xx is returned to the caller like any other status. Only
// http and https URLs are accepted.
#include "app/http/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <mutex>
#include <optional>

namespace tw::app {
namespace {

// Idle easy handles kept for their open connections.
constexpr size_t kMaxIdleHandles = 8;

CURLcode global_init() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

// What the body callback needs: the sink, and whether its head has been handed over yet.
struct BodyTarget {
  CURL* handle;
  const HttpStreamSink* sink;
  const std::vector<std::pair<std::string, std::string>>* headers;
  bool head_sent = false;

  bool send_head() {
    head_sent = true;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return !sink->head || sink->head(status, *headers);
  }
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& target = *static_cast<BodyTarget*>(user);
  if (!target.head_sent && !target.send_head()) return 0;  // 0 makes libcurl stop with an error
  if (target.sink->chunk && !target.sink->chunk(std::string_view(data, size * count))) return 0;
  return size * count;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& headers = *static_cast<std::vector<std::pair<std::string, std::string>>*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    headers.clear();  // a new response begins (after an interim 1xx): keep only the final one
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    headers.emplace_back(lower(trim(line.substr(0, colon))), trim(line.substr(colon + 1)));
  }
  return size * count;
}

class CurlShare {
 public:
  CurlShare() : share_(curl_share_init()) {
    if (!share_) return;
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlShare::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlShare::unlock);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~CurlShare() {
    if (share_) curl_share_cleanup(share_);
  }
  CurlShare(const CurlShare&) = delete;
  CurlShare& operator=(const CurlShare&) = delete;

  CURLSH* get() const { return share_; }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<CurlShare*>(user)->mutexes_.at(static_cast<size_t>(data)).lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<CurlShare*>(user)->mutexes_.at(static_cast<size_t>(data)).unlock();
  }

  CURLSH* share_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

class CurlHttpClient final : public HttpClient {
 public:
  // `timeout_ms` empty: no limit on a request.
  CurlHttpClient(std::string user_agent, std::optional<long> timeout_ms)
      : user_agent_(std::move(user_agent)), timeout_ms_(timeout_ms) {}

  ~CurlHttpClient() override {
    for (CURL* h : idle_) curl_easy_cleanup(h);
  }

  std::expected<HttpResponse, std::string> send(const HttpRequest& request) override {
    HttpResponse response;
    bool too_large = false;
    std::vector<std::pair<std::string, std::string>> headers;
    const HttpStreamSink sink = collecting_sink(response, request.max_body, too_large);
    auto done = perform(request, sink, headers, &response.status);
    if (too_large) return std::unexpected(body_too_large_message(request.max_body));
    if (!done) return std::unexpected(std::move(done.error()));
    return response;
  }

  std::expected<void, std::string> stream(const HttpRequest& request, const HttpStreamSink& sink) override {
    std::vector<std::pair<std::string, std::string>> headers;
    return perform(request, sink, headers, nullptr);
  }

 private:
  // One transfer; the sink's head is called even when the body is empty. `status` (when given)
  // receives the final status.
  std::expected<void, std::string> perform(const HttpRequest& request, const HttpStreamSink& sink,
                                           std::vector<std::pair<std::string, std::string>>& response_headers,
                                           long* status) {
    CURL* h = acquire();
    if (!h) return std::unexpected(std::string(curl_easy_strerror(CURLE_FAILED_INIT)));

    BodyTarget target{h, &sink, &response_headers};
    std::array<char, CURL_ERROR_SIZE> error{};
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers) {
      // "Name;" is curl's spelling of a header with an empty value ("Name:" would remove it).
      const std::string line = value.empty() ? name + ";" : name + ": " + value;
      headers = curl_slist_append(headers, line.c_str());
    }

    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error.data());
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // required for time-outs on threads
    // Every decoding this libcurl has, unless the bytes must arrive as stored.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, request.identity_encoding ? "identity" : "");
    if (share_.get()) curl_easy_setopt(h, CURLOPT_SHARE, share_.get());
    if (!user_agent_.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent_.c_str());
    if (request.timeout) {
      curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::clamp<long long>(request.timeout->count(), 0, LONG_MAX)));
    } else if (timeout_ms_) {
      curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, *timeout_ms_);
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &target);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &response_headers);

    const std::string& method = request.method;
    if (method == "GET") {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
      if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
      // No "Expect: 100-continue" round trip before larger bodies.
      headers = curl_slist_append(headers, "Expect:");
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

    CURLcode rc = curl_easy_perform(h);
    if (rc == CURLE_OK && !target.head_sent && !target.send_head()) rc = CURLE_WRITE_ERROR;
    if (rc == CURLE_OK && status) curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, status);
    // The handle may outlive these buffers in the pool.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(headers);
    release(h);

    if (rc != CURLE_OK) {
      std::string text = curl_easy_strerror(rc);
      const std::string detail = error.data();
      if (!detail.empty() && detail != text) text += " (" + detail + ")";
      return std::unexpected(std::move(text));
    }
    return {};
  }

  CURL* acquire() {
    {
      std::lock_guard lock(pool_mu_);
      if (!idle_.empty()) {
        CURL* h = idle_.back();
        idle_.pop_back();
        curl_easy_reset(h);  // options back to defaults; live connections stay
        return h;
      }
    }
    // libcurl (and with it OpenSSL) is set up at the first request, not at start: a window
    // that never reaches the network spares the memory.
    if (global_init() != CURLE_OK) return nullptr;
    return curl_easy_init();
  }

  void release(CURL* h) {
    {
      std::lock_guard lock(pool_mu_);
      if (idle_.size() < kMaxIdleHandles) {
        idle_.push_back(h);
        return;
      }
    }
    curl_easy_cleanup(h);
  }

  const std::string user_agent_;
  const std::optional<long> timeout_ms_;
  CurlShare share_;
  std::mutex pool_mu_;
  std::vector<CURL*> idle_;
};

}  // namespace

std::unique_ptr<HttpClient> make_http_client(const HttpClientOptions& options) {
  if (!http_settings_usable(options)) return std::make_unique<CurlHttpClient>(std::string(), std::nullopt);
  const auto ms = options.total_timeout.count();
  return std::make_unique<CurlHttpClient>(options.user_agent, ms > LONG_MAX ? LONG_MAX : static_cast<long>(ms));
}

}  // namespace tw::app
