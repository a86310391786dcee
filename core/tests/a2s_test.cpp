#include "tw/core/a2s.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

using tw::core::A2sChallenge;
using tw::core::A2sError;
using tw::core::A2sInfo;
using tw::core::build_a2s_info_request;
using tw::core::decode_a2s_reply;
using tw::core::to_string;

namespace {

using Bytes = std::vector<uint8_t>;

// The wire fields of one info reply; `flags` absent means the reply stops after version.
// Optional fields are written only when their flag bit is set, in wire order.
struct InfoFields {
  uint8_t protocol = 17;
  std::string name = "Night Ops | Conflict";
  std::string map = "Everon";
  std::string folder = "ArmaReforger";
  std::string game = "Conflict - Everon";
  uint16_t appId = 0x9BC0;
  uint8_t players = 42;
  uint8_t maxPlayers = 64;
  uint8_t bots = 3;
  uint8_t serverType = 'd';
  uint8_t environment = 'l';
  uint8_t visibility = 0;
  uint8_t vac = 1;
  std::string version = "1.2.0.76";
  std::optional<uint8_t> flags;
  uint16_t gamePort = 2001;
  uint64_t steamId = 90171234567890123ULL;
  uint16_t spectatorPort = 2002;
  std::string spectatorName = "Spectators";
  std::string keywords = "conflict,everon,pve";
  uint64_t gameId = 1874880;
  Bytes trailing;  // appended after everything else
};

// Where each written field ends in the datagram (one past its last byte) and whether it is a
// string, so a test can tell which field a cut lands in.
struct FieldEnd {
  size_t end;
  bool is_string;
};
using Layout = std::vector<FieldEnd>;

void put_le(Bytes& out, uint64_t v, size_t width, Layout* layout = nullptr) {
  for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  if (layout) layout->push_back({out.size(), false});
}
void put_str(Bytes& out, const std::string& s, Layout* layout = nullptr) {
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0);
  if (layout) layout->push_back({out.size(), true});
}

Bytes header(uint8_t type) { return {0xFF, 0xFF, 0xFF, 0xFF, type}; }

Bytes info_reply(const InfoFields& f, Layout* layout = nullptr) {
  Bytes out = header(0x49);
  put_le(out, f.protocol, 1, layout);
  put_str(out, f.name, layout);
  put_str(out, f.map, layout);
  put_str(out, f.folder, layout);
  put_str(out, f.game, layout);
  put_le(out, f.appId, 2, layout);
  for (uint8_t b : {f.players, f.maxPlayers, f.bots, f.serverType, f.environment, f.visibility, f.vac}) {
    put_le(out, b, 1, layout);
  }
  put_str(out, f.version, layout);
  if (f.flags) {
    const uint8_t flags = *f.flags;
    put_le(out, flags, 1, layout);
    if (flags & 0x80) put_le(out, f.gamePort, 2, layout);
    if (flags & 0x10) put_le(out, f.steamId, 8, layout);
    if (flags & 0x40) {
      put_le(out, f.spectatorPort, 2, layout);
      put_str(out, f.spectatorName, layout);
    }
    if (flags & 0x20) put_str(out, f.keywords, layout);
    if (flags & 0x01) put_le(out, f.gameId, 8, layout);
  }
  out.insert(out.end(), f.trailing.begin(), f.trailing.end());
  return out;
}

A2sInfo decode_info(const Bytes& datagram) {
  auto reply = decode_a2s_reply(datagram);
  EXPECT_TRUE(reply) << to_string(reply.error());
  if (!reply) return {};
  EXPECT_TRUE(std::holds_alternative<A2sInfo>(*reply));
  return std::holds_alternative<A2sInfo>(*reply) ? std::get<A2sInfo>(*reply) : A2sInfo{};
}

}  // namespace

TEST(A2sRequest, IsTheInfoQueryWithOrWithoutChallenge) {
  const Bytes plain = {0xFF, 0xFF, 0xFF, 0xFF, 0x54, 'S', 'o', 'u', 'r', 'c', 'e', ' ', 'E',
                       'n',  'g',  'i',  'n',  'e', ' ', 'Q', 'u', 'e', 'r', 'y', 0x00};
  const Bytes without = build_a2s_info_request(std::nullopt);
  ASSERT_EQ(without.size(), 25u);
  EXPECT_EQ(without, plain);

  const Bytes with = build_a2s_info_request(A2sChallenge{0x0A, 0x0B, 0x0C, 0x0D});
  ASSERT_EQ(with.size(), 29u);
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), with.begin()));
  EXPECT_EQ(Bytes(with.end() - 4, with.end()), (Bytes{0x0A, 0x0B, 0x0C, 0x0D}));
}

TEST(A2sDecode, ChallengeKeepsBytesFiveToEight) {
  for (Bytes datagram : {Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0xDE, 0xAD, 0xBE, 0xEF},
                         Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03}}) {
    auto reply = decode_a2s_reply(datagram);
    ASSERT_TRUE(reply) << to_string(reply.error());
    ASSERT_TRUE(std::holds_alternative<A2sChallenge>(*reply));
    EXPECT_EQ(std::get<A2sChallenge>(*reply), (A2sChallenge{0xDE, 0xAD, 0xBE, 0xEF})) << datagram.size();
  }
}

TEST(A2sDecode, ErrorsCarryTheirKindAndExactMessage) {
  using K = A2sError::Kind;
  Bytes name_unterminated = header(0x49);
  name_unterminated.push_back(17);
  for (char c : std::string("Night Ops")) name_unterminated.push_back(static_cast<uint8_t>(c));

  // Body ends inside appId: protocol, four strings, then one of appId's two bytes.
  Bytes in_app_id = header(0x49);
  in_app_id.push_back(17);
  for (const char* s : {"n", "m", "f", "g"}) put_str(in_app_id, s);
  in_app_id.push_back(0xC0);

  InfoFields port_cut;
  port_cut.flags = 0x80;
  Bytes flags_then_short_port = info_reply(port_cut);
  flags_then_short_port.pop_back();  // one byte of the two-byte port left

  InfoFields keywords_cut;
  keywords_cut.flags = 0x20;
  Bytes keywords_unterminated = info_reply(keywords_cut);
  keywords_unterminated.pop_back();

  struct Case {
    const char* what;
    Bytes datagram;
    A2sError error;
    std::string message;
  } cases[] = {
      {"empty datagram", {}, {K::Truncated, 0, 0}, "response truncated (0 bytes)"},
      {"header only", {0xFF, 0xFF, 0xFF, 0xFF}, {K::Truncated, 4, 0}, "response truncated (4 bytes)"},
      {"short challenge",
       {0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0x01, 0x02},
       {K::Truncated, 7, 0},
       "response truncated (7 bytes)"},
      {"challenge one byte short",
       {0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0x01, 0x02, 0x03},
       {K::Truncated, 8, 0},
       "response truncated (8 bytes)"},
      {"split-packet header",
       {0xFE, 0xFF, 0xFF, 0xFF, 0x49, 0x11, 0x00},
       {K::BadHeader, 0, 0},
       "not an A2S packet (bad header)"},
      {"one header byte off", {0xFF, 0xFF, 0xFF, 0x7F, 0x41}, {K::BadHeader, 0, 0}, "not an A2S packet (bad header)"},
      {"player list reply", {0xFF, 0xFF, 0xFF, 0xFF, 0x44, 0x00}, {K::UnexpectedType, 0, 0x44},
       "unexpected response type 0x44"},
      {"upper-case hex", {0xFF, 0xFF, 0xFF, 0xFF, 0xAB}, {K::UnexpectedType, 0, 0xAB}, "unexpected response type 0xAB"},
      {"leading zero digit", {0xFF, 0xFF, 0xFF, 0xFF, 0x0A}, {K::UnexpectedType, 0, 0x0A},
       "unexpected response type 0x0A"},
      {"empty info body", header(0x49), {K::Truncated, 0, 0}, "response truncated (0 bytes)"},
      {"body ends inside appId", in_app_id, {K::Truncated, in_app_id.size() - 5, 0},
       "response truncated (" + std::to_string(in_app_id.size() - 5) + " bytes)"},
      {"name without zero byte", name_unterminated, {K::MalformedString, 0, 0}, "malformed string field"},
      {"flags then short port", flags_then_short_port, {K::Truncated, flags_then_short_port.size() - 5, 0},
       "response truncated (" + std::to_string(flags_then_short_port.size() - 5) + " bytes)"},
      {"keywords without zero byte", keywords_unterminated, {K::MalformedString, 0, 0}, "malformed string field"},
  };
  for (const auto& c : cases) {
    auto reply = decode_a2s_reply(c.datagram);
    ASSERT_FALSE(reply) << c.what;
    EXPECT_EQ(reply.error(), c.error) << c.what;
    EXPECT_EQ(to_string(reply.error()), c.message) << c.what;
  }
}

TEST(A2sDecode, InfoReplyFieldsInWireOrder) {
  InfoFields f;
  f.visibility = 1;
  f.vac = 2;  // only exactly 1 counts as true
  const A2sInfo info = decode_info(info_reply(f));
  EXPECT_EQ(info.protocol, 17);
  EXPECT_EQ(info.name, "Night Ops | Conflict");
  EXPECT_EQ(info.map, "Everon");
  EXPECT_EQ(info.folder, "ArmaReforger");
  EXPECT_EQ(info.game, "Conflict - Everon");
  EXPECT_EQ(info.appId, 0x9BC0);
  EXPECT_EQ(info.players, 42);
  EXPECT_EQ(info.maxPlayers, 64);
  EXPECT_EQ(info.bots, 3);
  EXPECT_EQ(info.serverType, 'd');
  EXPECT_EQ(info.environment, 'l');
  EXPECT_TRUE(info.visibility);
  EXPECT_FALSE(info.vac);
  EXPECT_EQ(info.version, "1.2.0.76");
  // The reply ends right after version's zero byte: no flags, so nothing optional.
  EXPECT_FALSE(info.gamePort);
  EXPECT_FALSE(info.steamId);
  EXPECT_FALSE(info.keywords);
  EXPECT_FALSE(info.gameId);

  f.visibility = 0;
  f.vac = 1;
  const A2sInfo flipped = decode_info(info_reply(f));
  EXPECT_FALSE(flipped.visibility);
  EXPECT_TRUE(flipped.vac);
}

TEST(A2sDecode, StringsAreDecodedLossily) {
  InfoFields f;
  f.name = "\xC3\x28";
  f.map = "Arland \xE2\x80\x94 night";  // valid UTF-8 passes through untouched
  f.version = "";
  const A2sInfo info = decode_info(info_reply(f));
  EXPECT_EQ(info.name, "\xEF\xBF\xBD(");
  EXPECT_EQ(info.map, "Arland \xE2\x80\x94 night");
  EXPECT_EQ(info.version, "");
}

TEST(A2sDecode, OptionalFieldsFollowTheirFlags) {
  const std::optional<uint16_t> port = 2001;
  const std::optional<uint64_t> steam = 90171234567890123ULL;
  const std::optional<std::string> kw = "conflict,everon,pve";
  const std::optional<uint64_t> game = 1874880;
  struct Case {
    uint8_t flags;
    std::optional<uint16_t> gamePort;
    std::optional<uint64_t> steamId;
    std::optional<std::string> keywords;
    std::optional<uint64_t> gameId;
  } cases[] = {
      {0x00, {}, {}, {}, {}},
      {0x80, port, {}, {}, {}},
      {0x10, {}, steam, {}, {}},
      {0x40, {}, {}, {}, {}},  // spectator port and name are read and dropped
      {0x20, {}, {}, kw, {}},
      {0x01, {}, {}, {}, game},
      {0xB1, port, steam, kw, game},
      {0xF1, port, steam, kw, game},
      {0x60, {}, {}, kw, {}},  // keywords found after the spectator fields are skipped
      {0x41, {}, {}, {}, game},
      {0x0E, {}, {}, {}, {}},  // unknown bits are ignored
  };
  for (const auto& c : cases) {
    InfoFields f;
    f.flags = c.flags;
    const A2sInfo info = decode_info(info_reply(f));
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << int{c.flags});
    EXPECT_EQ(info.gamePort, c.gamePort);
    EXPECT_EQ(info.steamId, c.steamId);
    EXPECT_EQ(info.keywords, c.keywords);
    EXPECT_EQ(info.gameId, c.gameId);
    EXPECT_EQ(info.version, "1.2.0.76");
  }
}

TEST(A2sDecode, IntegersAreLittleEndianAndTrailingBytesIgnored) {
  InfoFields f;
  f.appId = 0x1234;
  f.flags = 0x91;
  f.gamePort = 0xABCD;
  f.steamId = 0x0102030405060708ULL;
  f.gameId = 0xF0E0D0C0B0A09080ULL;
  f.trailing = {0x00, 0xFF, 0x13};
  Bytes datagram = info_reply(f);
  const A2sInfo info = decode_info(datagram);
  EXPECT_EQ(info.appId, 0x1234);
  EXPECT_EQ(info.gamePort, 0xABCD);
  EXPECT_EQ(info.steamId, 0x0102030405060708ULL);
  EXPECT_EQ(info.gameId, 0xF0E0D0C0B0A09080ULL);
  EXPECT_FALSE(info.keywords);
}

// Cut a full reply at every length: a cut inside a fixed-size field reports the body length, a
// cut before a string's zero byte is malformed, and only the cut right after version succeeds.
TEST(A2sDecode, EveryCutOfAFullReplyFailsAtTheFieldItCuts) {
  InfoFields f;
  f.flags = 0xF1;
  Layout layout;
  const Bytes full = info_reply(f, &layout);
  InfoFields bare = f;
  bare.flags.reset();
  const size_t version_end = info_reply(bare).size();
  ASSERT_EQ(decode_info(full).gameId, f.gameId);

  for (size_t n = 5; n < full.size(); ++n) {
    const Bytes cut(full.begin(), full.begin() + n);
    auto reply = decode_a2s_reply(cut);
    if (n == version_end) {
      ASSERT_TRUE(reply) << n;
      EXPECT_FALSE(std::get<A2sInfo>(*reply).gamePort);
      continue;
    }
    ASSERT_FALSE(reply) << "cut at " << n;
    const auto first_incomplete =
        std::find_if(layout.begin(), layout.end(), [n](const FieldEnd& e) { return e.end > n; });
    ASSERT_NE(first_incomplete, layout.end());
    const A2sError expected = first_incomplete->is_string ? A2sError{A2sError::Kind::MalformedString, 0, 0}
                                                          : A2sError{A2sError::Kind::Truncated, n - 5, 0};
    EXPECT_EQ(reply.error(), expected) << "cut at " << n << ": " << to_string(reply.error());
  }
}
