// Throughput of the per-file manifest check on a large file: opening, measuring and hashing
// 256 MiB with SHA-512, which is what verifying a big data file costs. The file is written once
// and stays in the page cache, so this measures the hashing path rather than the disk.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "tw/core/manifest.hpp"
#include "tw/platform/data_file.hpp"

namespace {

namespace fs = std::filesystem;

constexpr size_t kFileBytes = 256u * 1024 * 1024;

// Writes pseudo-random bytes to a new temp file and returns its path and SHA-512 (lower hex).
std::pair<fs::path, std::string> make_file() {
  std::string pattern = (fs::temp_directory_path() / "tw_sha512_bench_XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return {};
  ::close(fd);
  std::ofstream out(pattern, std::ios::binary | std::ios::trunc);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha512(), nullptr);
  std::vector<uint64_t> block(1024 * 1024 / sizeof(uint64_t));
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (size_t written = 0; written < kFileBytes; written += block.size() * sizeof(uint64_t)) {
    for (uint64_t& word : block) {  // xorshift64
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    EVP_DigestUpdate(ctx, block.data(), block.size() * 8);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx, digest, &length);
  EVP_MD_CTX_free(ctx);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0xF]);
  }
  return {fs::path(pattern), hex};
}

// The benchmark body runs several times while the iteration count is calibrated; the file is
// made on the first run only and removed when the program ends.
// scripts/bench hands in its own file and sha512sum's digest of it (TW_BENCH_SHA_FILE,
// TW_BENCH_SHA_DIGEST) so both tools read the very same bytes in one run.
struct BenchFile {
  fs::path path;
  std::string digest;
  bool owned = false;
  BenchFile() {
    const char* given = std::getenv("TW_BENCH_SHA_FILE");
    const char* given_digest = std::getenv("TW_BENCH_SHA_DIGEST");
    if (given && given_digest) {
      path = given;
      digest = given_digest;
    } else {
      std::tie(path, digest) = make_file();
      owned = true;
    }
  }
  ~BenchFile() {
    std::error_code ec;
    if (owned && !path.empty()) fs::remove(path, ec);
  }
};

void BM_Sha512FileCheck(benchmark::State& state) {
  static const BenchFile file;
  if (file.path.empty()) {
    state.SkipWithError("cannot create the temp file");
    return;
  }
  tw::core::Manifest manifest;
  manifest.size = kFileBytes;
  manifest.sha512 = file.digest;
  for (auto _ : state) {
    const auto result = tw::platform::check_manifest_file(file.path, manifest);
    if (!result || *result != tw::core::FileCheck::ok()) {
      state.SkipWithError("the check did not report Ok");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
}
BENCHMARK(BM_Sha512FileCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
