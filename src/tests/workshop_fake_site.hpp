// A loopback stand-in for the workshop web site: an HTML page carrying a build identifier and
// page data under /_next/data/<id>/..., answering 404 for any other identifier. Counts the
// requests of each kind, records the data paths asked for, and can hold data requests for a
// while to see how many a client keeps outstanding at once (its worker pool is larger than any
// client limit under test, so the server itself never caps that number).
#pragma once

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tw::test {

class FakeWorkshopSite {
 public:
  FakeWorkshopSite() {
    server_.Get("/workshop", [this](const httplib::Request&, httplib::Response& res) {
      int delay = 0;
      {
        std::lock_guard lock(mu_);
        ++html_requests_;
        delay = html_delay_ms_;
        res.set_content(html_, content_type_);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    });
    server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
    server_.Get(R"(/_next/data/([^/]*)/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      const int now = ++data_in_flight_;
      int seen = max_data_in_flight_.load();
      while (now > seen && !max_data_in_flight_.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(data_delay_ms_.load()));
      struct Leave {
        std::atomic<int>& n;
        ~Leave() { --n; }
      } leave{data_in_flight_};
      std::lock_guard lock(mu_);
      const std::string id = req.matches[1];
      std::string path = req.matches[2];
      if (const auto q = req.target.find('?'); q != std::string::npos) path += req.target.substr(q);
      data_paths_.push_back(path);
      if (id != build_id_) {
        res.status = 404;
        return;
      }
      if (drop_data_) {
        // Promise a body and never send it: the client sees the connection end early.
        res.set_content_provider(100, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; });
        return;
      }
      const auto it = pages_.find(path);
      if (it == pages_.end()) {
        res.status = 404;
        return;
      }
      res.status = data_status_;
      res.set_content(it->second, "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop() that comes before the server runs is lost, and the destructor would then wait on
    // accept() for ever: a test that asks the site nothing ends that quickly.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    set_build_id("build-1");
  }
  ~FakeWorkshopSite() {
    server_.stop();
    thread_.join();
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The identifier that data requests must carry; the HTML page announces it.
  void set_build_id(const std::string& id) {
    std::lock_guard lock(mu_);
    build_id_ = id;
    content_type_ = "text/html; charset=utf-8";
    html_ = "<html><script id=\"__NEXT_DATA__\">{\"props\":{},\"buildId\":\"" + id + "\",\"page\":\"/workshop\"}</script>";
  }
  void set_html(std::string html, std::string content_type = "text/html; charset=utf-8") {
    std::lock_guard lock(mu_);
    html_ = std::move(html);
    content_type_ = std::move(content_type);
  }
  void set_page(const std::string& data_path, std::string json) {
    std::lock_guard lock(mu_);
    pages_[data_path] = std::move(json);
  }
  void set_data_status(int status) {
    std::lock_guard lock(mu_);
    data_status_ = status;
  }
  void drop_data(bool drop) {
    std::lock_guard lock(mu_);
    drop_data_ = drop;
  }
  void delay_html(int ms) {
    std::lock_guard lock(mu_);
    html_delay_ms_ = ms;
  }

  // Every data request is answered only after `ms`.
  void delay_data(int ms) { data_delay_ms_ = ms; }
  // The most data requests that were being answered at the same moment.
  int max_data_in_flight() const { return max_data_in_flight_.load(); }

  int html_requests() const {
    std::lock_guard lock(mu_);
    return html_requests_;
  }
  std::vector<std::string> data_paths() const {
    std::lock_guard lock(mu_);
    return data_paths_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::string build_id_;
  std::string html_;
  std::string content_type_ = "text/html; charset=utf-8";
  std::map<std::string, std::string> pages_;
  int data_status_ = 200;
  bool drop_data_ = false;
  int html_delay_ms_ = 0;
  int html_requests_ = 0;
  std::vector<std::string> data_paths_;
  std::atomic<int> data_delay_ms_{0};
  std::atomic<int> data_in_flight_{0};
  std::atomic<int> max_data_in_flight_{0};
};

}  // namespace tw::test
