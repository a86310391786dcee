#include "tw/core/a2s.hpp"

#include <algorithm>
#include <string_view>

#include "tw/core/utf8.hpp"

namespace tw::core {
namespace {

A2sError truncated(size_t count) { return {A2sError::Kind::Truncated, count, 0}; }

// Reads the info body front to back. The first failure sticks: later reads return zero or
// empty and leave it in place, so the decoder reads straight through and checks once. A short
// fixed-size field reports the whole body length (not the datagram length), so the count means
// the same thing wherever the body stops.
class BodyReader {
 public:
  explicit BodyReader(std::span<const uint8_t> body) : body_(body) {}

  bool at_end() const { return pos_ == body_.size(); }
  const std::optional<A2sError>& error() const { return error_; }

  uint64_t uint_le(size_t width) {
    if (error_) return 0;
    if (body_.size() - pos_ < width) {
      error_ = truncated(body_.size());
      return 0;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v |= uint64_t{body_[pos_ + i]} << (8 * i);
    pos_ += width;
    return v;
  }
  uint8_t u8() { return static_cast<uint8_t>(uint_le(1)); }
  uint16_t u16() { return static_cast<uint16_t>(uint_le(2)); }
  uint64_t u64() { return uint_le(8); }

  // Up to the next zero byte, which is consumed; no zero byte left means the field is broken.
  std::string string() {
    if (error_) return {};
    const auto rest = body_.subspan(pos_);
    const auto zero = std::find(rest.begin(), rest.end(), uint8_t{0});
    if (zero == rest.end()) {
      error_ = A2sError{A2sError::Kind::MalformedString, 0, 0};
      return {};
    }
    const auto len = static_cast<size_t>(zero - rest.begin());
    pos_ += len + 1;
    return utf8_lossy(std::string_view(reinterpret_cast<const char*>(rest.data()), len));
  }

 private:
  std::span<const uint8_t> body_;
  size_t pos_ = 0;
  std::optional<A2sError> error_;
};

std::expected<A2sInfo, A2sError> decode_info(std::span<const uint8_t> body) {
  BodyReader r(body);
  A2sInfo info;
  info.protocol = r.u8();
  info.name = r.string();
  info.map = r.string();
  info.folder = r.string();
  info.game = r.string();
  info.appId = r.u16();
  info.players = r.u8();
  info.maxPlayers = r.u8();
  info.bots = r.u8();
  info.serverType = r.u8();
  info.environment = r.u8();
  info.visibility = r.u8() == 1;
  info.vac = r.u8() == 1;
  info.version = r.string();
  if (r.error()) return std::unexpected(*r.error());
  if (r.at_end()) return info;

  const uint8_t flags = r.u8();
  if (flags & kA2sFlagGamePort) info.gamePort = r.u16();
  if (flags & kA2sFlagSteamId) info.steamId = r.u64();
  if (flags & kA2sFlagSpectator) {
    r.u16();     // spectator port
    r.string();  // spectator name
  }
  if (flags & kA2sFlagKeywords) info.keywords = r.string();
  if (flags & kA2sFlagGameId) info.gameId = r.u64();
  if (r.error()) return std::unexpected(*r.error());
  return info;
}

}  // namespace

std::string to_string(const A2sError& error) {
  switch (error.kind) {
    case A2sError::Kind::Truncated:
      return "response truncated (" + std::to_string(error.count) + " bytes)";
    case A2sError::Kind::BadHeader:
      return "not an A2S packet (bad header)";
    case A2sError::Kind::UnexpectedType: {
      static constexpr char kHex[] = "0123456789ABCDEF";
      return std::string("unexpected response type 0x") + kHex[error.type >> 4] + kHex[error.type & 0x0F];
    }
    case A2sError::Kind::MalformedString:
      return "malformed string field";
  }
  return "unknown A2S error";
}

std::vector<uint8_t> build_a2s_info_request(std::optional<A2sChallenge> challenge) {
  std::vector<uint8_t> out;
  out.reserve(challenge ? kA2sChallengeRequestSize : kA2sRequestSize);
  out.insert(out.end(), kA2sSingleHeader.begin(), kA2sSingleHeader.end());
  out.push_back(kA2sInfoRequest);
  out.insert(out.end(), std::begin(kA2sInfoPayload), std::end(kA2sInfoPayload));  // with the zero
  if (challenge) out.insert(out.end(), challenge->begin(), challenge->end());
  return out;
}

std::expected<A2sReply, A2sError> decode_a2s_reply(std::span<const uint8_t> datagram) {
  const size_t n = datagram.size();
  if (n < kA2sReplyHeaderSize) return std::unexpected(truncated(n));
  if (!std::equal(kA2sSingleHeader.begin(), kA2sSingleHeader.end(), datagram.begin())) {
    return std::unexpected(A2sError{A2sError::Kind::BadHeader, 0, 0});
  }
  const uint8_t type = datagram[4];
  if (type == kA2sChallengeReply) {
    A2sChallenge challenge{};
    if (n < kA2sReplyHeaderSize + challenge.size()) return std::unexpected(truncated(n));
    std::copy_n(datagram.begin() + kA2sReplyHeaderSize, challenge.size(), challenge.begin());
    return challenge;
  }
  if (type == kA2sInfoReply) {
    auto info = decode_info(datagram.subspan(kA2sReplyHeaderSize));
    if (!info) return std::unexpected(info.error());
    return std::move(*info);
  }
  return std::unexpected(A2sError{A2sError::Kind::UnexpectedType, 0, type});
}

}  // namespace tw::core
