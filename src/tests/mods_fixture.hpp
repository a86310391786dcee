// A world for the mod library tests: a temporary home with the game's Documents folder, a
// library folder and a configuration folder, a FakePlatform pointing at them, a SharedState,
// an event recorder and a task runner that really runs blocking work on another thread (and
// can be told to fail). Plus builders for addon directories and manifests with real digests.
#pragma once

#include <openssl/evp.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/http/http_client.hpp"
#include "app/shared_state.hpp"
#include "fake_platform.hpp"
#include "tw/testing/temp_dir.hpp"

namespace tw::test {

namespace fs = std::filesystem;

class RecordingEvents final : public app::EventSink {
 public:
  void emit(std::string_view event, const Json& payload) override {
    std::function<void(const Json&)> hook;
    {
      std::lock_guard lock(mu_);
      events_.emplace_back(std::string(event), payload);
      hook = on_emit;
    }
    if (hook) hook(payload);
  }
  std::vector<std::pair<std::string, Json>> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  // Called after each event is recorded, outside the lock (set before the command runs).
  std::function<void(const Json&)> on_emit;

 private:
  mutable std::mutex mu_;
  std::vector<std::pair<std::string, Json>> events_;
};

// Runs blocking work on a thread of its own and waits, as the real pool does; counts the jobs.
class CountingRunner final : public app::TaskRunner {
 public:
  void spawn(std::function<void()> task) override { std::thread(std::move(task)).detach(); }
  void run_blocking(const std::function<void()>& work) override {
    ++jobs;
    if (fail) throw std::runtime_error("worker lost");
    std::exception_ptr error;
    std::thread worker([&] {
      try {
        work();
      } catch (...) {
        error = std::current_exception();
      }
    });
    worker.join();
    if (error) std::rethrow_exception(error);
  }
  // All pieces at once, each on its own thread, so they finish in any order.
  void run_blocking_each(size_t count, const std::function<void(size_t)>& work) override {
    jobs += static_cast<int>(count);
    if (fail) throw std::runtime_error("worker lost");
    std::vector<std::exception_ptr> errors(count);
    std::vector<std::thread> workers;
    for (size_t i = 0; i < count; ++i) {
      workers.emplace_back([&, i] {
        try {
          work(i);
        } catch (...) {
          errors[i] = std::current_exception();
        }
      });
    }
    for (auto& w : workers) w.join();
    for (auto& e : errors) {
      if (e) std::rethrow_exception(e);
    }
  }
  std::atomic<int> jobs{0};
  std::atomic<bool> fail{false};
};

struct ModsWorld {
  TempDir home;
  // Laid out as Proton keeps the game's Documents folder inside its prefix.
  fs::path documents =
      home.path() / "steamapps" / "compatdata" / "1874880" / "pfx" / "drive_c" / "users" / "steamuser" / "Documents";
  fs::path game_root = documents / "My Games" / "ArmaReforger" / "addons";
  fs::path save_dir = documents / "My Games" / "ArmaReforger" / "profile" / ".save";
  fs::path library = home.path() / "Library";
  fs::path config_dir = home.path() / "config";
  RecordingEvents events;
  CountingRunner runner;
  std::unique_ptr<app::SharedState> state;

  // `with_library`: libraryDir is set to `library`. `workshop_base`: the fake site's URL.
  explicit ModsWorld(bool with_library = true, std::string workshop_base = "http://127.0.0.1:9") {
    auto platform = std::make_unique<platform::FakePlatform>();
    platform->documents = documents;
    platform->config = config_dir;
    app::AppConfig config;
    if (with_library) config.libraryDir = library.string();
    app::Endpoints endpoints;
    endpoints.workshop = std::move(workshop_base);
    state = std::make_unique<app::SharedState>(std::move(platform), app::make_http_client(), std::move(config), false,
                                               std::move(endpoints), events, runner);
  }
  platform::FakePlatform& platform() { return static_cast<platform::FakePlatform&>(*state->platform); }
};

inline std::string sha512_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha512(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0xF]);
  }
  return hex;
}

// A manifest that describes `bytes` exactly.
inline std::string manifest_for(std::string_view bytes) {
  return R"({"version":1,"size":)" + std::to_string(bytes.size()) + R"(,"sha512":")" + sha512_hex(bytes) +
         R"(","fragments":[]})";
}

// A `meta` document with one version.
inline std::string meta_json(const std::string& id, const std::string& name, const std::string& version = "1.0.0",
                             uint64_t total_size = 0) {
  return R"({"meta":{"id":")" + id + R"(","name":")" + name + R"(","versions":[{"version":")" + version +
         R"(","package":{"totalSize":)" + std::to_string(total_size) + "}}]}}";
}

// The names of a folder's entries in the order the system lists them.
inline std::vector<std::string> listing_order(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

}  // namespace tw::test
