// A2S_INFO packet codec: builds the info request datagram and decodes one reply datagram
// (a challenge or the server's info record). Bytes in, bytes or records out: no sockets, no
// clock. Only single-datagram replies are understood; split replies are refused as a bad header.
//
// Pure functions; safe on any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace tw::core {

// All multi-byte integers on the wire are little-endian. Strings are byte runs ended by a zero
// byte, decoded as UTF-8 with invalid sequences replaced by U+FFFD.
//
// Request datagram (25 bytes, 29 with a challenge):
//   0   4   FF FF FF FF               single-packet header
//   4   1   0x54 'T'                  A2S_INFO
//   5   20  "Source Engine Query\0"
//   25  4   challenge bytes, exactly as the server sent them (only when answering one)
inline constexpr std::array<uint8_t, 4> kA2sSingleHeader = {0xFF, 0xFF, 0xFF, 0xFF};
inline constexpr uint8_t kA2sInfoRequest = 0x54;
inline constexpr char kA2sInfoPayload[] = "Source Engine Query";  // sent with its zero byte
inline constexpr size_t kA2sRequestSize = 25;
inline constexpr size_t kA2sChallengeRequestSize = 29;

// Reply datagram:
//   0   4   FF FF FF FF               header (anything else, e.g. split FE FF FF FF, is refused)
//   4   1   type: 0x41 challenge, 0x49 info
//   5   ..  body
// Challenge body: 4 raw challenge bytes; anything after them is ignored.
// Info body, in wire order:
//   protocol u8, name str, map str, folder str, game str, appId u16, players u8,
//   maxPlayers u8, bots u8, serverType u8, environment u8, visibility u8 (1 = true),
//   vac u8 (1 = true), version str, then — only if bytes remain — an extra-data flags byte
//   announcing, in this order:
//     0x80 gamePort u16
//     0x10 steamId u64
//     0x40 spectator port u16 + spectator name str (read and discarded)
//     0x20 keywords str
//     0x01 gameId u64
//   Other flag bits and bytes after the last announced field are ignored.
inline constexpr size_t kA2sReplyHeaderSize = 5;
inline constexpr uint8_t kA2sChallengeReply = 0x41;
inline constexpr uint8_t kA2sInfoReply = 0x49;
inline constexpr uint8_t kA2sFlagGamePort = 0x80;
inline constexpr uint8_t kA2sFlagSteamId = 0x10;
inline constexpr uint8_t kA2sFlagSpectator = 0x40;
inline constexpr uint8_t kA2sFlagKeywords = 0x20;
inline constexpr uint8_t kA2sFlagGameId = 0x01;

// The server's challenge value, kept as the raw bytes it sent.
using A2sChallenge = std::array<uint8_t, 4>;

// One decoded info reply. Texts are UTF-8.
struct A2sInfo {
  uint8_t protocol = 0;
  std::string name;
  std::string map;
  std::string folder;
  std::string game;
  uint16_t appId = 0;
  uint8_t players = 0;
  uint8_t maxPlayers = 0;
  uint8_t bots = 0;
  uint8_t serverType = 0;
  uint8_t environment = 0;
  bool visibility = false;
  bool vac = false;
  std::string version;
  std::optional<uint16_t> gamePort;
  std::optional<uint64_t> steamId;
  std::optional<std::string> keywords;
  std::optional<uint64_t> gameId;

  bool operator==(const A2sInfo&) const = default;
};

using A2sReply = std::variant<A2sChallenge, A2sInfo>;

// Why a reply datagram could not be decoded. `count` is meaningful for Truncated only, `type`
// for UnexpectedType only.
struct A2sError {
  enum class Kind { Truncated, BadHeader, UnexpectedType, MalformedString };

  Kind kind = Kind::BadHeader;
  size_t count = 0;  // bytes that were there: the datagram, or the info body for info replies
  uint8_t type = 0;  // the reply type byte that was not understood

  bool operator==(const A2sError&) const = default;
};

// "response truncated (N bytes)", "not an A2S packet (bad header)",
// "unexpected response type 0xHH" (upper-case hex), "malformed string field".
std::string to_string(const A2sError& error);

// The A2S_INFO request; with `challenge` it answers that challenge (29 bytes), else 25 bytes.
std::vector<uint8_t> build_a2s_info_request(std::optional<A2sChallenge> challenge);

// Decodes one received datagram into a challenge or an info record, or the reason it is not one.
std::expected<A2sReply, A2sError> decode_a2s_reply(std::span<const uint8_t> datagram);

}  // namespace tw::core
