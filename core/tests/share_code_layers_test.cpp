// The layers under a share code: the bytes inside the frame, the zstd stream as a whole, the
// output limit, and agreement with the zstd command-line tool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "share_code_helpers.hpp"
#include "tw/core/strict_json.hpp"
#include "tw/testing/temp_dir.hpp"

using namespace share_code_test;
using tw::core::base58_decode;
using tw::core::base58_encode;
using tw::core::decode_share_code;
using tw::core::encode_share_code;
using Kind = tw::core::ShareCodeError::Kind;
using tw::test::read_file;
using tw::test::TempDir;
using tw::test::write_file;

namespace {

std::string expected_json(const PresetPayload& p) {
  tw::core::json::Value doc;
  doc["name"] = p.name;
  doc["description"] = p.description;
  doc["mods"] = tw::core::json::Value::array();
  for (const auto& m : p.mods) {
    tw::core::json::Value mod;
    mod["guid"] = m.guid;
    mod["name"] = m.name;
    mod["version"] = m.version ? tw::core::json::Value(*m.version) : tw::core::json::Value();
    doc["mods"].push_back(mod);
  }
  doc["extraParams"] = p.extraParams;
  return doc.dump();
}

bool have_zstd_cli() { return std::system("zstd --version >/dev/null 2>&1") == 0; }

}  // namespace

TEST(ShareCode, PayloadLayoutIsCompactJsonThenLittleEndianCrcInOneFrame) {
  const PresetPayload p{"A \"q\"", "", {{"X", "Y", std::nullopt}, {"Z", "W", "2"}}, ""};
  const auto code = encode_share_code(p);
  ASSERT_TRUE(code);
  const auto compressed = base58_decode(std::string_view(*code).substr(3));
  ASSERT_TRUE(compressed);
  // One frame that covers all the bytes and states its size.
  EXPECT_EQ(ZSTD_findFrameCompressedSize(compressed->data(), compressed->size()), compressed->size());
  const unsigned long long size = ZSTD_getFrameContentSize(compressed->data(), compressed->size());
  ASSERT_LT(size, 1000u);
  std::string raw(size, '\0');
  ASSERT_EQ(ZSTD_decompress(raw.data(), raw.size(), compressed->data(), compressed->size()), size);
  const std::string json =
      R"({"name":"A \"q\"","description":"","mods":[{"guid":"X","name":"Y","version":null},)"
      R"({"guid":"Z","name":"W","version":"2"}],"extraParams":""})";
  EXPECT_EQ(raw, json + crc_le(json));
}

TEST(ShareCode, TheStreamIsReadToItsEnd) {
  const std::string json = R"({"name":"split","mods":[{"guid":"5965550F24A0C152","name":"m"}]})";
  const std::string raw = json + crc_le(json);
  const std::string first = zstd_frame(raw.substr(0, 20));
  const std::string second = zstd_frame(raw.substr(20));
  // Frames one after another form one stream.
  const auto joined = decode_share_code(code_of_compressed(first + second));
  ASSERT_TRUE(joined) << joined.error().message();
  EXPECT_EQ(joined->name, "split");
  // Either frame alone lacks part of the payload; bytes after the last frame are corruption.
  EXPECT_EQ(failure_of(code_of_compressed(first)), Kind::IntegrityFailed);
  EXPECT_EQ(failure_of(code_of_compressed(second)), Kind::IntegrityFailed);
  EXPECT_EQ(failure_of(code_of_compressed(zstd_frame(raw) + "xy")), Kind::DecompressFailed);
  EXPECT_EQ(failure_of(code_of_compressed(zstd_frame(raw) + first.substr(0, 8))),
            Kind::DecompressFailed);

  // A frame written by a streaming compressor does not state its size and still decodes.
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  std::string streamed(ZSTD_compressBound(raw.size()) + 64, '\0');
  ZSTD_outBuffer out{streamed.data(), streamed.size(), 0};
  ZSTD_inBuffer in{raw.data(), raw.size(), 0};
  // Ending in the first call would let the compressor note the size, so feed first, then end.
  ASSERT_FALSE(ZSTD_isError(ZSTD_compressStream2(cctx, &out, &in, ZSTD_e_continue)));
  ZSTD_inBuffer none{nullptr, 0, 0};
  ASSERT_EQ(ZSTD_compressStream2(cctx, &out, &none, ZSTD_e_end), 0u);
  ZSTD_freeCCtx(cctx);
  streamed.resize(out.pos);
  ASSERT_EQ(ZSTD_getFrameContentSize(streamed.data(), streamed.size()), ZSTD_CONTENTSIZE_UNKNOWN);
  EXPECT_TRUE(decode_share_code(code_of_compressed(streamed)));
}

// A code a few hundred characters long can expand to gigabytes; decoding stops at 256 KiB of
// output and refuses frames that ask for a window over 16 MiB.
TEST(ShareCode, OversizedPayloadsAreRefused) {
  const std::string head = R"({"name":"big"})";
  const size_t json_limit = tw::core::kShareCodeMaxPayload - 4;
  std::string raw = head;
  raw.resize(json_limit, ' ');
  raw += crc_le(raw);
  const auto fits = decode_share_code(code_of_compressed(zstd_frame(raw, 1)));
  ASSERT_TRUE(fits) << fits.error().message();
  EXPECT_EQ(fits->name, "big");
  raw.resize(json_limit, ' ');
  raw += ' ';
  raw += crc_le(raw);
  const auto over = decode_share_code(code_of_compressed(zstd_frame(raw, 1)));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind, Kind::PayloadTooLarge);
  EXPECT_EQ(over.error().message(), "share code payload too large (over 256 KiB unpacked)");

  // The same bomb without a stated size must still stop, and its code is about 1 KiB.
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, 18);
  std::string bomb(1 << 20, '\0');
  const std::string zeros(1 << 20, '\0');
  ZSTD_outBuffer out{bomb.data(), bomb.size(), 0};
  for (int i = 0; i < 4; ++i) {
    ZSTD_inBuffer in{zeros.data(), zeros.size(), 0};
    ASSERT_FALSE(ZSTD_isError(ZSTD_compressStream2(cctx, &out, &in, ZSTD_e_continue)));
  }
  ZSTD_inBuffer none{nullptr, 0, 0};
  ASSERT_EQ(ZSTD_compressStream2(cctx, &out, &none, ZSTD_e_end), 0u);
  bomb.resize(out.pos);
  const std::string bomb_code = code_of_compressed(bomb);
  EXPECT_LE(bomb_code.size(), 2048u);
  EXPECT_EQ(failure_of(bomb_code), Kind::PayloadTooLarge);

  // A valid tiny payload in a frame that declares a 128 MiB window.
  ZSTD_CCtx_reset(cctx, ZSTD_reset_session_and_parameters);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, 27);
  std::string wide(256, '\0');
  out = {wide.data(), wide.size(), 0};
  const std::string small = head + crc_le(head);
  ZSTD_inBuffer in{small.data(), small.size(), 0};
  ASSERT_FALSE(ZSTD_isError(ZSTD_compressStream2(cctx, &out, &in, ZSTD_e_continue)));
  ASSERT_EQ(ZSTD_compressStream2(cctx, &out, &none, ZSTD_e_end), 0u);
  ZSTD_freeCCtx(cctx);
  wide.resize(out.pos);
  EXPECT_EQ(failure_of(code_of_compressed(wide)), Kind::PayloadTooLarge);
}

// What a code may hold is bounded, each bound with its own message; a payload just inside
// every bound still decodes.
TEST(ShareCode, BoundsOnWhatACodeHolds) {
  const auto json_with = [](size_t mods, size_t name, size_t description, size_t params, size_t mod_name) {
    tw::core::json::Value doc;
    doc["name"] = std::string(name, 'n');
    doc["description"] = std::string(description, 'd');
    doc["mods"] = tw::core::json::Value::array();
    for (size_t i = 0; i < mods; ++i) {
      char guid[17];
      std::snprintf(guid, sizeof guid, "%016zX", i);
      doc["mods"].push_back({{"guid", guid}, {"name", std::string(mod_name, 'm')}, {"version", nullptr}});
    }
    doc["extraParams"] = std::string(params, 'p');
    return doc.dump();
  };
  const auto at_limits = decode_share_code(code_of_json(json_with(1000, 256, 4096, 2048, 4)));
  ASSERT_TRUE(at_limits) << at_limits.error().message();
  EXPECT_EQ(at_limits->mods.size(), 1000u);
  EXPECT_TRUE(decode_share_code(code_of_json(json_with(3, 4, 0, 0, 256))));

  struct Case {
    const char* name;
    std::string code;
    Kind kind;
    const char* message;
  };
  const Case cases[] = {
      {"1,001 mods", code_of_json(json_with(1001, 4, 0, 0, 4)), Kind::TooManyMods,
       "share code holds too many mods (over 1000)"},
      {"long name", code_of_json(json_with(1, 257, 0, 0, 4)), Kind::FieldTooLong,
       "share code field too long: `name` (over 256 bytes)"},
      {"long description", code_of_json(json_with(1, 4, 4097, 0, 4)), Kind::FieldTooLong,
       "share code field too long: `description` (over 4096 bytes)"},
      {"long parameters", code_of_json(json_with(1, 4, 0, 2049, 4)), Kind::FieldTooLong,
       "share code field too long: `extraParams` (over 2048 bytes)"},
      {"long mod name", code_of_json(json_with(3, 4, 0, 0, 257)), Kind::FieldTooLong,
       "share code field too long: `mods[0].name` (over 256 bytes)"},
      // Refused before any Base58 decoding: not even valid Base58 past the bound.
      {"over-long code", "TW1" + std::string(tw::core::kShareCodeMaxText - 2, '0'), Kind::CodeTooLong,
       "share code too long (over 16 KiB)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = decode_share_code(c.code);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, c.kind);
    EXPECT_EQ(r.error().message(), c.message);
  }
  // A code of exactly the bound is read (and here fails further on, as Base58).
  EXPECT_EQ(failure_of("TW1" + std::string(tw::core::kShareCodeMaxText - 3, '0')), Kind::InvalidBase58);
}

// The layers checked against the zstd command-line tool, in both directions.
TEST(ShareCode, AgreesWithTheZstdCommandLineTool) {
  if (!have_zstd_cli()) GTEST_SKIP() << "zstd command-line tool not installed";
  const TempDir dir;
  const PresetPayload p = fifty_mods();
  const std::string json = expected_json(p);

  // Our code, Base58-decoded, is one zstd stream holding the JSON and its CRC.
  const auto code = encode_share_code(p);
  ASSERT_TRUE(code);
  const auto compressed = base58_decode(std::string_view(*code).substr(3));
  ASSERT_TRUE(compressed);
  write_file(dir.path() / "ours.zst", *compressed);
  const std::string decompress =
      "zstd -d -q -c '" + (dir.path() / "ours.zst").string() + "' > '" + (dir.path() / "ours.raw").string() + "'";
  ASSERT_EQ(std::system(decompress.c_str()), 0);
  EXPECT_EQ(read_file(dir.path() / "ours.raw"), json + crc_le(json));

  // A frame made by the tool (read from a pipe, so with a checksum and without a stated size)
  // decodes to the same payload.
  write_file(dir.path() / "theirs.raw", json + crc_le(json));
  const std::string compress =
      "zstd -19 -q -c < '" + (dir.path() / "theirs.raw").string() + "' > '" + (dir.path() / "theirs.zst").string() + "'";
  ASSERT_EQ(std::system(compress.c_str()), 0);
  const std::string theirs = read_file(dir.path() / "theirs.zst");
  ASSERT_FALSE(theirs.empty());
  const auto back = decode_share_code("TW1" + base58_encode(theirs));
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, p);
}
