// A loopback update server for the self-updater's tests: serves /latest.json (the reply) and
// /package (the build), cut short, compressed or behind redirects when a test asks.
//
// Thread safety: set the fields before the updater asks; the server thread only reads them.
#pragma once

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "app/json.hpp"

namespace tw::test {

// Serves /latest.json (the reply) and /package (the build); a package can be cut short.
class UpdateServer {
 public:
  UpdateServer() {
    server_.Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      ++checks;
      res.set_content(reply, "application/json");
    });
    server_.Get("/package", [this](const httplib::Request& req, httplib::Response& res) {
      // As a host that compresses whatever the client says it can take.
      if (gzipped && req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(*gzipped, "application/octet-stream");
        return;
      }
      const std::string body = package;
      const size_t sent = cut_at.value_or(body.size());
      res.set_content_provider(body.size(), "application/octet-stream",
                               [body, sent](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset >= sent) return false;  // drops the connection mid-body
                                 return sink.write(body.data() + offset, std::min<size_t>(sent - offset, 4096));
                               });
    });
    // Redirects: /hop/N answers 302 to /hop/N-1, and /hop/0 to /package; /away to `away`.
    server_.Get(R"(/hop/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      const int n = std::stoi(req.matches[1]);
      res.set_redirect(n == 0 ? url("/package") : "/hop/" + std::to_string(n - 1), 302);
    });
    server_.Get("/away", [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(away, 302); });
    // One answer per connection: stopping then never waits out a client's idle kept-alive one
    // (WinHTTP under Wine holds them for seconds).
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~UpdateServer() {
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  std::string reply;
  std::string package;
  std::optional<std::string> gzipped;  // sent instead when the client takes gzip
  std::string away;
  std::optional<size_t> cut_at;
  std::atomic<int> checks{0};

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

inline std::string release_json(const std::string& version, const std::string& url, const std::string& signature,
                                const std::string& platform = "linux-x86_64") {
  tw::Json reply = {{"version", version}, {"notes", "Faster joins."}, {"date", "2026-12-01T10:00:00Z"}};
  reply["platforms"][platform] = {{"url", url}, {"signature", signature}};
  return reply.dump();
}

}  // namespace tw::test
