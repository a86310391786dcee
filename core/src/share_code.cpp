#include "tw/core/share_code.hpp"

#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "tw/core/base58.hpp"
#include "tw/core/strict_json.hpp"
#include "tw/core/unicode_space.hpp"
#include "tw/core/utf8.hpp"

namespace tw::core {
namespace {

constexpr int kCompressionLevel = 19;
constexpr size_t kCrcSize = 4;
// A frame may ask for a window of up to 16 MiB, no more: the window is allocated before any
// output exists. A compressor that does not know the size in advance (the zstd tool reading a
// pipe) asks for 8 MiB at its high levels, so the window cannot be held to the payload bound;
// the output still is.
constexpr int kMaxWindowLog = 24;

ShareCodeError error(ShareCodeError::Kind kind, std::string detail = {}) { return ShareCodeError{kind, std::move(detail)}; }

uint32_t crc32_of(std::string_view bytes) {
  return static_cast<uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Decompresses every frame of `in` to the end. Fails with PayloadTooLarge on output beyond
// kShareCodeMaxPayload or a frame asking for a larger window, and with DecompressFailed on any
// other decoder error and on input that ends inside a frame (empty input included).
std::expected<std::string, ShareCodeError::Kind> decompress_stream(std::string_view in) {
  using Kind = ShareCodeError::Kind;
  if (in.empty()) return std::unexpected(Kind::DecompressFailed);
  const std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> dctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!dctx || ZSTD_isError(ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, kMaxWindowLog))) {
    return std::unexpected(Kind::DecompressFailed);
  }
  ZSTD_inBuffer input{in.data(), in.size(), 0};
  // Start at the size the first frame states (when it states one within the limit), so a
  // normal payload lands in one buffer without regrowth.
  const unsigned long long stated = ZSTD_getFrameContentSize(in.data(), in.size());
  const size_t first_size = stated <= kShareCodeMaxPayload ? static_cast<size_t>(stated) + 1 : in.size() * 4 + 256;
  std::string out(std::min(first_size, kShareCodeMaxPayload + 1), '\0');
  size_t used = 0;
  size_t last = 1;  // 0 once a frame has been decoded and flushed completely
  for (;;) {
    if (used == out.size()) {
      if (out.size() > kShareCodeMaxPayload) return std::unexpected(Kind::PayloadTooLarge);
      out.resize(std::min(out.size() * 2, kShareCodeMaxPayload + 1));
    }
    ZSTD_outBuffer output{out.data(), out.size(), used};
    last = ZSTD_decompressStream(dctx.get(), &output, &input);
    if (ZSTD_isError(last)) {
      return std::unexpected(ZSTD_getErrorCode(last) == ZSTD_error_frameParameter_windowTooLarge ? Kind::PayloadTooLarge
                                                                                                   : Kind::DecompressFailed);
    }
    used = output.pos;
    // Input used up and room left over: the decoder has nothing more to give.
    if (input.pos == input.size && used < out.size()) break;
  }
  if (used > kShareCodeMaxPayload) return std::unexpected(Kind::PayloadTooLarge);
  if (last != 0) return std::unexpected(Kind::DecompressFailed);
  out.resize(used);
  return out;
}

std::expected<PresetPayload, std::string> read_payload(std::string_view text) {
  json::Positions positions;
  const auto doc = json::parse_strict(text, &positions);
  if (!doc) return std::unexpected(doc.error());
  if (!doc->is_object()) {
    return std::unexpected("invalid type: " + json::kind_name(*doc) + ", expected an object" +
                           json::where(&positions, ""));
  }
  const json::ObjectReader r(*doc, "", &positions);
  PresetPayload p;
  auto name = r.string_value("name", true);
  if (!name) return std::unexpected(name.error());
  p.name = std::move(*name);
  auto description = r.string_value("description", false);
  if (!description) return std::unexpected(description.error());
  p.description = std::move(*description);

  const auto mods = r.array("mods");
  if (!mods) return std::unexpected(mods.error());
  if (*mods) {
    const std::string mods_pointer = r.child_pointer("mods");
    size_t index = 0;
    for (const auto& item : **mods) {
      const std::string pointer = json::pointer_append(mods_pointer, std::to_string(index));
      if (!item.is_object()) {
        return std::unexpected("invalid type: " + json::kind_name(item) + ", expected an object for `mods[" +
                               std::to_string(index) + "]`" + json::where(&positions, pointer));
      }
      const json::ObjectReader m(item, pointer, &positions);
      PresetMod mod;
      auto guid = m.string_value("guid", true);
      if (!guid) return std::unexpected(guid.error());
      mod.guid = std::move(*guid);
      auto mod_name = m.string_value("name", true);
      if (!mod_name) return std::unexpected(mod_name.error());
      mod.name = std::move(*mod_name);
      auto version = m.nullable_string("version");
      if (!version) return std::unexpected(version.error());
      mod.version = std::move(*version);
      p.mods.push_back(std::move(mod));
      ++index;
    }
  }

  auto extra = r.string_value("extraParams", false);
  if (!extra) return std::unexpected(extra.error());
  p.extraParams = std::move(*extra);
  return p;
}

// Names the first text field that is not UTF-8, which JSON cannot carry.
std::optional<std::string> find_invalid_utf8(const PresetPayload& p) {
  auto bad = [](const std::string& s) { return !is_valid_utf8(s); };
  if (bad(p.name)) return "`name`";
  if (bad(p.description)) return "`description`";
  for (size_t i = 0; i < p.mods.size(); ++i) {
    const auto& m = p.mods[i];
    const std::string at = "`mods[" + std::to_string(i) + "].";
    if (bad(m.guid)) return at + "guid`";
    if (bad(m.name)) return at + "name`";
    if (m.version && bad(*m.version)) return at + "version`";
  }
  if (bad(p.extraParams)) return "`extraParams`";
  return std::nullopt;
}

// The first bound of the header's table that `p` breaks.
std::optional<ShareCodeError> check_bounds(const PresetPayload& p) {
  if (p.mods.size() > kShareCodeMaxMods) return error(ShareCodeError::Kind::TooManyMods);
  const auto too_long = [](const std::string& field, size_t limit) {
    return error(ShareCodeError::Kind::FieldTooLong, field + " (over " + std::to_string(limit) + " bytes)");
  };
  if (p.name.size() > kShareCodeMaxName) return too_long("`name`", kShareCodeMaxName);
  if (p.description.size() > kShareCodeMaxDescription) return too_long("`description`", kShareCodeMaxDescription);
  if (p.extraParams.size() > kShareCodeMaxExtraParams) return too_long("`extraParams`", kShareCodeMaxExtraParams);
  for (size_t i = 0; i < p.mods.size(); ++i) {
    const auto& m = p.mods[i];
    const std::string at = "`mods[" + std::to_string(i) + "].";
    if (m.guid.size() > kShareCodeMaxGuid) return too_long(at + "guid`", kShareCodeMaxGuid);
    if (m.name.size() > kShareCodeMaxName) return too_long(at + "name`", kShareCodeMaxName);
    if (m.version && m.version->size() > kShareCodeMaxGuid) return too_long(at + "version`", kShareCodeMaxGuid);
  }
  return std::nullopt;
}

std::expected<std::string, ShareCodeError> write_json(const PresetPayload& p) {
  if (auto field = find_invalid_utf8(p)) {
    return std::unexpected(error(ShareCodeError::Kind::MalformedJson, "invalid UTF-8 in " + *field));
  }
  try {
    json::Value doc = json::Value::object();
    doc["name"] = p.name;
    doc["description"] = p.description;
    json::Value mods = json::Value::array();
    for (const auto& m : p.mods) {
      json::Value mod = json::Value::object();
      mod["guid"] = m.guid;
      mod["name"] = m.name;
      mod["version"] = m.version ? json::Value(*m.version) : json::Value(nullptr);
      mods.push_back(std::move(mod));
    }
    doc["mods"] = std::move(mods);
    doc["extraParams"] = p.extraParams;
    return doc.dump();
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(error(ShareCodeError::Kind::MalformedJson, e.what()));
  } catch (const std::exception& e) {
    return std::unexpected(error(ShareCodeError::Kind::EncodeFailed, e.what()));
  }
}

}  // namespace

std::string ShareCodeError::message() const {
  switch (kind) {
    case Kind::MissingPrefix: return "not a TW share code (missing TW1 prefix)";
    case Kind::CodeTooLong: return "share code too long (over 16 KiB)";
    case Kind::InvalidBase58: return "share code is not valid base58";
    case Kind::PayloadTooLarge: return "share code payload too large (over 256 KiB unpacked)";
    case Kind::DecompressFailed: return "share code payload corrupt (decompression failed)";
    case Kind::TooShort: return "share code too short";
    case Kind::IntegrityFailed: return "integrity check failed \u2014 the code was altered or truncated";
    case Kind::MalformedJson: return "share code JSON malformed: " + detail;
    case Kind::TooManyMods: return "share code holds too many mods (over 1000)";
    case Kind::FieldTooLong: return "share code field too long: " + detail;
    case Kind::EncodeFailed: return "encode failed: " + detail;
  }
  return "share code error";
}

std::expected<std::string, ShareCodeError> encode_share_code(const PresetPayload& payload) {
  // Decoding refuses what breaks a bound, so never hand out a code nobody can read.
  if (auto broken = check_bounds(payload)) return std::unexpected(std::move(*broken));
  auto raw = write_json(payload);
  if (!raw) return std::unexpected(raw.error());
  if (raw->size() + kCrcSize > kShareCodeMaxPayload) {
    return std::unexpected(error(ShareCodeError::Kind::EncodeFailed, "payload larger than 256 KiB"));
  }
  const uint32_t crc = crc32_of(*raw);
  for (int shift = 0; shift < 32; shift += 8) raw->push_back(static_cast<char>((crc >> shift) & 0xFF));

  std::string compressed(ZSTD_compressBound(raw->size()), '\0');
  const size_t n = ZSTD_compress(compressed.data(), compressed.size(), raw->data(), raw->size(), kCompressionLevel);
  if (ZSTD_isError(n)) return std::unexpected(error(ShareCodeError::Kind::EncodeFailed, ZSTD_getErrorName(n)));
  compressed.resize(n);
  std::string code = std::string(kShareCodePrefix) + base58_encode(compressed);
  if (code.size() > kShareCodeMaxText) {
    return std::unexpected(error(ShareCodeError::Kind::EncodeFailed, "the code would be longer than 16 KiB"));
  }
  return code;
}

std::expected<PresetPayload, ShareCodeError> decode_share_code(std::string_view text) {
  using Kind = ShareCodeError::Kind;
  text = trim_unicode_space(text);
  if (!text.starts_with(kShareCodePrefix)) return std::unexpected(error(Kind::MissingPrefix));
  // Base58 decoding is quadratic in the length: the bound comes first.
  if (text.size() > kShareCodeMaxText) return std::unexpected(error(Kind::CodeTooLong));
  const auto compressed = base58_decode(text.substr(kShareCodePrefix.size()));
  if (!compressed) return std::unexpected(error(Kind::InvalidBase58));
  const auto raw = decompress_stream(*compressed);
  if (!raw) return std::unexpected(error(raw.error()));
  if (raw->size() < kCrcSize) return std::unexpected(error(Kind::TooShort));

  const std::string_view body = std::string_view(*raw).substr(0, raw->size() - kCrcSize);
  const auto* tail = reinterpret_cast<const unsigned char*>(raw->data() + body.size());
  const uint32_t stored = uint32_t{tail[0]} | uint32_t{tail[1]} << 8 | uint32_t{tail[2]} << 16 | uint32_t{tail[3]} << 24;
  if (stored != crc32_of(body)) return std::unexpected(error(Kind::IntegrityFailed));

  auto payload = read_payload(body);
  if (!payload) return std::unexpected(error(Kind::MalformedJson, std::move(payload.error())));
  if (auto broken = check_bounds(*payload)) return std::unexpected(std::move(*broken));
  return std::move(*payload);
}

}  // namespace tw::core
