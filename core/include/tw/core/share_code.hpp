// Share codes: one line of text that carries a profile (name, description, mods with their
// pinned versions, extra launch parameters) so that players can pass it around in chat.
//
//   code    = "TW1" + Base58(zstd(payload))        no separators, no check character of its own
//   payload = offset 0, n bytes: compact UTF-8 JSON
//                {"name":…,"description":…,"mods":[{"guid":…,"name":…,"version":…|null}],"extraParams":…}
//             offset n, 4 bytes: CRC-32 (IEEE, as zlib) of the n JSON bytes, least significant first
//   zstd    = one Zstandard frame at level 19, no dictionary (decoding accepts a stream of frames)
//
// Pure functions; safe on any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::core {

inline constexpr std::string_view kShareCodePrefix = "TW1";

// Largest decompressed payload a code may carry. Real codes hold a few kilobytes; the limit
// stops a tiny code that expands without end from exhausting memory.
inline constexpr size_t kShareCodeMaxPayload = size_t{16} << 20;

struct PresetMod {
  std::string guid;
  std::string name;
  std::optional<std::string> version;  // std::nullopt = not pinned (JSON null)

  bool operator==(const PresetMod&) const = default;
};

struct PresetPayload {
  std::string name;
  std::string description;
  std::vector<PresetMod> mods;
  std::string extraParams;

  bool operator==(const PresetPayload&) const = default;
};

struct ShareCodeError {
  // In the order decoding meets them; EncodeFailed only comes from encoding.
  enum class Kind {
    MissingPrefix,
    InvalidBase58,
    DecompressFailed,
    TooShort,
    IntegrityFailed,
    MalformedJson,
    EncodeFailed,
  };

  Kind kind;
  std::string detail;  // MalformedJson: the JSON problem with its place; EncodeFailed: why

  // The text shown to the user, e.g. "share code too short".
  std::string message() const;
};

// The code for `payload`. Fails with MalformedJson when a text field is not valid UTF-8, and
// with EncodeFailed when the compressor fails or the payload is larger than a code may carry.
std::expected<std::string, ShareCodeError> encode_share_code(const PresetPayload& payload);

// The payload of `text`: white space around the code is ignored; anything else wrong gives the
// first error kind that applies (MissingPrefix … MalformedJson).
std::expected<PresetPayload, ShareCodeError> decode_share_code(std::string_view text);

}  // namespace tw::core
