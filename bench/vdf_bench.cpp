#include <benchmark/benchmark.h>

#include <string>

#include "tw/core/vdf.hpp"

namespace {

// A libraryfolders text in Steam's current layout with `libraries` numbered entries, each
// holding a path and a few dozen installed apps: the shape of a large real file.
std::string library_folders(int libraries) {
  std::string s = "\"libraryfolders\"\n{\n";
  for (int lib = 0; lib < libraries; ++lib) {
    const std::string n = std::to_string(lib);
    s += "\t\"" + n + "\"\n\t{\n";
    s += "\t\t\"path\"\t\t\"D:\\\\SteamLibrary" + n + "\\\\Biblioth\xC3\xA8que\"\n";
    s += "\t\t\"label\"\t\t\"\"\n";
    s += "\t\t\"contentid\"\t\t\"51326587221873251" + n + "\"\n";
    s += "\t\t\"totalsize\"\t\t\"2000381014016\"\n";
    s += "\t\t\"update_clean_bytes_tally\"\t\t\"22871543930\"\n";
    s += "\t\t\"time_last_update_verified\"\t\t\"1738354410\"\n";
    s += "\t\t\"apps\"\n\t\t{\n";
    for (int app = 0; app < 24; ++app) {
      s += "\t\t\t\"" + std::to_string(1874880 + app * 37 + lib) + "\"\t\t\"" +
           std::to_string(26511827643LL + app * 1000003LL) + "\"\n";
    }
    s += "\t\t}\n\t}\n";
  }
  return s + "}\n";
}

void BM_VdfParse(benchmark::State& state) {
  const std::string text = library_folders(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto root = tw::core::parse_vdf(text);
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["text_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_VdfParse)->Arg(8)->Arg(48);

}  // namespace
