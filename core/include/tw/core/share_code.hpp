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

// Bounds on what a code may carry. Real codes are a few hundred characters and hold a few
// kilobytes; the bounds stop a pasted code from costing memory or time out of proportion, or
// from hiding text in a field too long to be read in the preview.
inline constexpr size_t kShareCodeMaxText = size_t{16} << 10;      // the trimmed code, before Base58
inline constexpr size_t kShareCodeMaxPayload = size_t{256} << 10;  // JSON and CRC after decompression
inline constexpr size_t kShareCodeMaxMods = 1000;
inline constexpr size_t kShareCodeMaxName = 256;          // bytes of UTF-8: the preset's and each mod's name
inline constexpr size_t kShareCodeMaxDescription = 4096;
inline constexpr size_t kShareCodeMaxExtraParams = 2048;
inline constexpr size_t kShareCodeMaxGuid = 64;           // and each mod's version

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
    CodeTooLong,
    InvalidBase58,
    PayloadTooLarge,
    DecompressFailed,
    TooShort,
    IntegrityFailed,
    MalformedJson,
    TooManyMods,
    FieldTooLong,
    EncodeFailed,
  };

  Kind kind;
  // MalformedJson: the JSON problem with its place; FieldTooLong: the field and its limit;
  // EncodeFailed: why.
  std::string detail;

  // The text shown to the user, e.g. "share code too short".
  std::string message() const;
};

// The code for `payload`. Fails with MalformedJson when a text field is not valid UTF-8, with
// TooManyMods or FieldTooLong past the bounds above (decoding would refuse the code), and with
// EncodeFailed when the compressor fails or the code would be longer than kShareCodeMaxText.
std::expected<std::string, ShareCodeError> encode_share_code(const PresetPayload& payload);

// The payload of `text`: white space around the code is ignored; anything else wrong gives the
// first error kind that applies (MissingPrefix … FieldTooLong).
std::expected<PresetPayload, ShareCodeError> decode_share_code(std::string_view text);

}  // namespace tw::core
