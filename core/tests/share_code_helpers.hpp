// Builders shared by the share-code tests: payloads, and codes assembled layer by layer
// (JSON bytes, CRC, zstd frame, Base58) for documents the encoder would never write.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "tw/core/base58.hpp"
#include "tw/core/share_code.hpp"

namespace share_code_test {

using tw::core::PresetPayload;

inline constexpr std::string_view kAlphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

// CRC-32 of `bytes`, least significant byte first.
inline std::string crc_le(std::string_view bytes) {
  const auto crc = static_cast<uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  std::string out;
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((crc >> shift) & 0xFF));
  return out;
}

inline std::string zstd_frame(std::string_view bytes, int level = 19) {
  std::string out(ZSTD_compressBound(bytes.size()), '\0');
  const size_t n = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), level);
  EXPECT_FALSE(ZSTD_isError(n));
  out.resize(n);
  return out;
}

inline std::string code_of_compressed(std::string_view compressed) { return "TW1" + tw::core::base58_encode(compressed); }

inline std::string code_of_json(std::string_view json) {
  return code_of_compressed(zstd_frame(std::string(json) + crc_le(json)));
}

// The error kind decoding `code` ends with, or std::nullopt when it decodes.
inline std::optional<tw::core::ShareCodeError::Kind> failure_of(std::string_view code) {
  const auto r = tw::core::decode_share_code(code);
  if (r) return std::nullopt;
  return r.error().kind;
}

inline PresetPayload sample_payload() {
  return PresetPayload{
      "Weekend ops — Everon",
      "Line one\nline \"two\" \\ tab\t end ✓",
      {
          {"5965550F24A0C152", "Where Am I", "1.2.3"},
          {"59673B6FBB95459F", "RHS - Status Quo", std::nullopt},
          {"5AAAC70D754245DD", "Server Admin Tools", "0.9.14"},
      },
      "-maxFPS 60 -nosplash",
  };
}

inline PresetPayload fifty_mods() {
  PresetPayload p{"Big modpack", "Fifty mods for the weekly event", {}, "-profile \"C:\\Games\\Reforger\""};
  uint64_t state = 0x5965550F24A0C152ull;
  for (int i = 0; i < 50; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    char guid[17];
    std::snprintf(guid, sizeof guid, "%016llX", static_cast<unsigned long long>(state));
    std::optional<std::string> version;
    if (i % 3 == 0) version = "1." + std::to_string(i % 7) + "." + std::to_string(i);
    p.mods.push_back({guid, "Mod number " + std::to_string(i) + " (weapons & vehicles)", version});
  }
  return p;
}

}  // namespace share_code_test
