// Verifies every data file of one addon folder against its manifest ("<file>_manifest.json"), on
// every core as verify_mod does, three ways: through check_manifest_file (the launcher's own path,
// SHA-512 by CNG), and with one shared reader feeding either CNG or the portable libsodium code.
// Each way runs three times; the best rate is printed. A digest that does not match its manifest
// ends the run with status 1, so a figure is only printed for work that was really done.
//   tw_verify_cng_bench.exe <addon folder>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../../platform/windows/win_util.hpp"
#include "tw/core/digest.hpp"
#include "tw/core/manifest.hpp"
#include "tw/platform/data_file.hpp"
#include "tw/platform/dir_listing.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tw;

struct Job {
  fs::path data;
  core::Manifest manifest;
};

std::string read_small(const fs::path& path) {
  std::string out;
  if (std::FILE* f = _wfopen(path.c_str(), L"rb")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

// The file's SHA-512 in lower-case hex, read in 1 MiB pieces; "" when it cannot be read.
template <class Engine>
std::string hash_file(const fs::path& path) {
  platform::win::Handle file(::CreateFileW(platform::win::long_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return {};
  Engine engine;
  std::vector<unsigned char> buf(1 << 20);
  for (DWORD n = 0;;) {
    if (!::ReadFile(file.get(), buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr)) return {};
    if (n == 0) break;
    engine.update({buf.data(), n});
  }
  return engine.hex();
}

struct Cng {
  core::Sha512 digest;
  void update(std::span<const unsigned char> b) { digest.update(b); }
  std::string hex() { return core::to_hex(digest.finish()); }
};

struct Portable {
  crypto_hash_sha512_state state;
  Portable() { crypto_hash_sha512_init(&state); }
  void update(std::span<const unsigned char> b) { crypto_hash_sha512_update(&state, b.data(), b.size()); }
  std::string hex() {
    std::array<unsigned char, 64> out{};
    crypto_hash_sha512_final(&state, out.data());
    return core::to_hex(out);
  }
};

// Runs `check` over every job on every core; the rate in MiB/s, or -1 when a check failed.
double run(const std::vector<Job>& jobs, uint64_t bytes, const std::function<bool(const Job&)>& check) {
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  const unsigned n = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned w = 0; w < n; ++w) {
    workers.emplace_back([&] {
      for (size_t k; (k = next.fetch_add(1)) < jobs.size();) {
        if (!check(jobs[k])) failed = true;
      }
    });
  }
  for (auto& t : workers) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return failed ? -1 : static_cast<double>(bytes) / (1 << 20) / seconds;
}

double best_of_three(const std::vector<Job>& jobs, uint64_t bytes, const std::function<bool(const Job&)>& check) {
  double best = 0;
  for (int i = 0; i < 3; ++i) {
    const double rate = run(jobs, bytes, check);
    if (rate < 0) return -1;
    best = std::max(best, rate);
  }
  return best;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2 || sodium_init() < 0) {
    std::fprintf(stderr, "usage: tw_verify_cng_bench.exe <addon folder>\n");
    return 2;
  }
  const fs::path dir = argv[1];
  const auto entries = platform::list_dir(dir);
  if (!entries) {
    std::fprintf(stderr, "cannot list the folder: %s\n", entries.error().c_str());
    return 2;
  }
  constexpr std::wstring_view suffix = L"_manifest.json";
  std::vector<Job> jobs;
  uint64_t bytes = 0;
  for (const auto& e : *entries) {
    const std::wstring name = e.path.filename().native();
    if (e.kind != platform::EntryKind::file || !name.ends_with(suffix)) continue;
    auto manifest = core::parse_manifest(read_small(e.path));
    if (!manifest) continue;
    bytes += manifest->size;
    jobs.push_back({dir / name.substr(0, name.size() - suffix.size()), std::move(*manifest)});
  }
  if (jobs.empty()) {
    std::fprintf(stderr, "no manifests in the folder\n");
    return 2;
  }

  const double launcher = best_of_three(jobs, bytes, [](const Job& j) {
    const auto check = platform::check_manifest_file(j.data, j.manifest);
    return check && check->kind == core::FileCheck::Kind::Ok;
  });
  const double cng = best_of_three(jobs, bytes, [](const Job& j) { return hash_file<Cng>(j.data) == j.manifest.sha512; });
  const double portable =
      best_of_three(jobs, bytes, [](const Job& j) { return hash_file<Portable>(j.data) == j.manifest.sha512; });
  if (launcher < 0 || cng < 0 || portable < 0) {
    std::fprintf(stderr, "a file did not match its manifest\n");
    return 1;
  }
  const double mib = static_cast<double>(bytes) / (1 << 20);
  std::printf("windows verify: CNG %.0f MiB/s, portable %.0f MiB/s (best of 3, %u threads) on the same %.0f MiB addon\n",
              cng, portable, std::max(1u, std::thread::hardware_concurrency()), mib);
  std::printf("windows verify through check_manifest_file (the launcher's path, CNG): %.0f MiB/s\n", launcher);
  std::printf("ratio CNG/portable: %.2f\n", cng / portable);
  return 0;
}
