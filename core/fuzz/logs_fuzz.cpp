// Splits the input at its first two NUL bytes into crash, error and console texts and checks
// the summary's bounds; the whole input is also tried as a session folder name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tw/core/logs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string_view parts[3];
  for (int k = 0; k < 2; ++k) {
    const size_t nul = in.find('\0');
    parts[k] = in.substr(0, nul);
    in = nul == std::string_view::npos ? std::string_view() : in.substr(nul + 1);
  }
  parts[2] = in;
  const auto s = tw::core::summarize_crash(parts[0], parts[1], parts[2]);
  if (s.errorLines.size() > tw::core::kMaxErrorLines) std::abort();
  if (s.consoleTail.size() > tw::core::kConsoleTailLines) std::abort();
  for (const auto& line : s.errorLines) {
    if (line.empty()) std::abort();
  }
  if (s.crashLine && s.crashLine->empty()) std::abort();

  const std::string_view name(reinterpret_cast<const char*>(data), size);
  if (const auto started = tw::core::parse_log_session_name(name)) {
    // A parsed name is plain ASCII and safe to join to the logs folder.
    if (!tw::core::is_safe_log_session_name(name) || started->size() < 19) std::abort();
  }
  return 0;
}
