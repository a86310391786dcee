#include "tw/core/share_code.hpp"

#include <gtest/gtest.h>

#include "share_code_helpers.hpp"

using namespace share_code_test;
using tw::core::decode_share_code;
using tw::core::encode_share_code;
using Kind = tw::core::ShareCodeError::Kind;

TEST(ShareCode, RoundTripKeepsEveryFieldAndUnpinnedVersions) {
  for (const PresetPayload& p : {sample_payload(), fifty_mods(), PresetPayload{}}) {
    const auto code = encode_share_code(p);
    ASSERT_TRUE(code) << code.error().message();
    ASSERT_TRUE(code->starts_with("TW1"));
    EXPECT_EQ(code->find_first_not_of(kAlphabet, 3), std::string::npos) << *code;
    const auto back = decode_share_code(*code);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, p);
  }
}


TEST(ShareCode, WhiteSpaceAroundTheCodeIsIgnored) {
  const std::string code = encode_share_code(sample_payload()).value();
  for (const std::string_view ws : {" ", "\t", "\r\n", "\n\n ", "\v\f", "\xE3\x80\x80", "\xC2\xA0", "\xC2\x85",
                                    "\xE2\x80\xA8", "\xE2\x80\x8A", "\xE1\x9A\x80", " \xE2\x80\xAF\xE2\x81\x9F\n"}) {
    const auto back = decode_share_code(std::string(ws) + code + std::string(ws));
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, sample_payload());
  }
}

TEST(ShareCode, EachDamageGivesItsMessage) {
  const std::string code = encode_share_code(sample_payload()).value();
  const std::string body = code.substr(3);
  auto with = [&](size_t at, std::string_view what) {
    std::string s = code;
    s.replace(at, 1, what);
    return s;
  };
  const std::string junk = code_of_compressed("not a zstd frame at all");
  struct Case {
    std::string text;
    Kind kind;
    const char* message;
  } cases[] = {
      {"", Kind::MissingPrefix, "not a TW share code (missing TW1 prefix)"},
      {"tw1" + body, Kind::MissingPrefix, "not a TW share code (missing TW1 prefix)"},
      {"TW 1" + body, Kind::MissingPrefix, "not a TW share code (missing TW1 prefix)"},
      {with(10, "0"), Kind::InvalidBase58, "share code is not valid base58"},
      {with(3, "0"), Kind::InvalidBase58, "share code is not valid base58"},
      {with(code.size() - 1, "0"), Kind::InvalidBase58, "share code is not valid base58"},
      {with(20, "O"), Kind::InvalidBase58, "share code is not valid base58"},
      {with(20, "I"), Kind::InvalidBase58, "share code is not valid base58"},
      {with(20, "l"), Kind::InvalidBase58, "share code is not valid base58"},
      {with(20, " "), Kind::InvalidBase58, "share code is not valid base58"},
      {with(20, "\n"), Kind::InvalidBase58, "share code is not valid base58"},
      {with(20, "\xC3\xA9"), Kind::InvalidBase58, "share code is not valid base58"},
      {"TW1", Kind::DecompressFailed, "share code payload corrupt (decompression failed)"},
      {"TW1\xE3\x80\x80", Kind::DecompressFailed, "share code payload corrupt (decompression failed)"},
      {junk, Kind::DecompressFailed, "share code payload corrupt (decompression failed)"},
      {code_of_compressed(zstd_frame(std::string(3, '\0'))), Kind::TooShort, "share code too short"},
      {code_of_compressed(zstd_frame("")), Kind::TooShort, "share code too short"},
      {code_of_compressed(zstd_frame("{\"name\":\"x\"}\x01\x02\x03\x04")), Kind::IntegrityFailed,
       "integrity check failed \u2014 the code was altered or truncated"},
  };
  for (const auto& c : cases) {
    const auto r = decode_share_code(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().kind, c.kind) << c.text;
    EXPECT_EQ(r.error().message(), c.message) << c.text;
  }
}

// Any single changed character and any cut must be caught by the decompressor or the CRC,
// never reach the JSON reader, and never decode.
TEST(ShareCode, EveryAlterationOrCutFailsBeforeTheJson) {
  const std::string code = encode_share_code(sample_payload()).value();
  auto check = [](const std::string& text, const std::string& what) {
    const auto r = decode_share_code(text);
    ASSERT_FALSE(r) << what;
    const Kind k = r.error().kind;
    ASSERT_TRUE(k == Kind::DecompressFailed || k == Kind::PayloadTooLarge || k == Kind::TooShort ||
                k == Kind::IntegrityFailed)
        << what << ": " << r.error().message();
  };
  for (size_t at = 3; at < code.size(); ++at) {
    const size_t digit = kAlphabet.find(code[at]);
    for (const size_t step : {1, 2, 29, 57}) {
      std::string altered = code;
      altered[at] = kAlphabet[(digit + step) % kAlphabet.size()];
      check(altered, "position " + std::to_string(at) + " -> " + altered[at]);
    }
  }
  for (size_t length = 3; length < code.size(); ++length) check(code.substr(0, length), "cut to " + std::to_string(length));
}

TEST(ShareCode, MalformedJsonNamesTheProblemAndWhere) {
  struct Case {
    const char* json;
    const char* detail;
  } cases[] = {
      {R"({"description":"x"})", "missing field `name` at line 1 column 1"},
      {"\n  {\"mods\":[]}", "missing field `name` at line 2 column 3"},
      {R"({"name":"n","mods":[{"name":"a"}]})", "missing field `guid` at line 1 column 21"},
      {R"({"name":"n","mods":[{"guid":"G"}]})", "missing field `name` at line 1 column 21"},
      {R"({"name":"n","mods":[{"guid":"G","name":"a","version":5}]})",
       "invalid type: an integer, expected a string or null for `version` at line 1 column 54"},
      {R"({"name":"n","mods":["G"]})", "invalid type: a string, expected an object for `mods[0]` at line 1 column 21"},
      {R"({"name":"n","mods":{}})", "invalid type: an object, expected an array for `mods` at line 1 column 20"},
      {R"({"name":null})", "invalid type: null, expected a string for `name` at line 1 column 9"},
      {R"({"name":"n","extraParams":1})", "invalid type: an integer, expected a string for `extraParams` at line 1 column 27"},
      {R"({"name":"n","name":"m"})", "duplicate field `name` at line 1 column 13"},
      {R"({"name":"n","mods":[{"guid":"G","name":"a","guid":"H"}]})", "duplicate field `guid` at line 1 column 44"},
      {R"(["name"])", "invalid type: an array, expected an object at line 1 column 1"},
      {R"({"name":"n"} {})", "trailing characters at line 1 column 14"},
      {"", "EOF while parsing a value at line 1 column 1"},
  };
  for (const auto& c : cases) {
    const auto r = decode_share_code(code_of_json(c.json));
    ASSERT_FALSE(r) << c.json;
    EXPECT_EQ(r.error().kind, Kind::MalformedJson) << c.json;
    EXPECT_EQ(r.error().message(), std::string("share code JSON malformed: ") + c.detail) << c.json;
  }
}

TEST(ShareCode, AbsentFieldsTakeDefaultsAndUnknownKeysAreIgnored) {
  const auto r = decode_share_code(code_of_json(
      " \n{\"future\":{\"x\":[1,2]},\"mods\":[{\"guid\":\"A\",\"name\":\"B\"},"
      "{\"guid\":\"C\",\"name\":\"D\",\"version\":null,\"size\":12},{\"name\":\"F\",\"guid\":\"E\",\"version\":\"3\"}],"
      "\"name\":\"n\"}\r\n"));
  ASSERT_TRUE(r) << r.error().message();
  const PresetPayload expected{"n", "", {{"A", "B", std::nullopt}, {"C", "D", std::nullopt}, {"E", "F", "3"}}, ""};
  EXPECT_EQ(*r, expected);
}

TEST(ShareCode, WrongChecksumIsAnIntegrityFailure) {
  const std::string json = R"({"name":"n"})";
  std::string crc = crc_le(json);
  ASSERT_TRUE(decode_share_code(code_of_compressed(zstd_frame(json + crc))));
  const std::string big_endian(crc.rbegin(), crc.rend());
  std::string off_by_one = crc;
  off_by_one[0] = static_cast<char>(off_by_one[0] + 1);
  for (const std::string& bad : {big_endian, off_by_one, std::string(4, '\0')}) {
    const auto r = decode_share_code(code_of_compressed(zstd_frame(json + bad)));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Kind::IntegrityFailed);
  }
  // Four zero bytes are an empty document with its correct CRC: the check passes and the
  // JSON reader objects.
  const auto empty = decode_share_code(code_of_compressed(zstd_frame(std::string(4, '\0'))));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().kind, Kind::MalformedJson);
}



TEST(ShareCode, EncodingRefusesWhatNoCodeCanCarry) {
  PresetPayload bad_text = sample_payload();
  bad_text.mods[1].name = "broken \xFF name";
  const auto r = encode_share_code(bad_text);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, Kind::MalformedJson);
  EXPECT_EQ(r.error().message(), "share code JSON malformed: invalid UTF-8 in `mods[1].name`");

  PresetPayload huge{"huge", std::string(tw::core::kShareCodeMaxDescription + 1, 'x'), {}, ""};
  const auto h = encode_share_code(huge);
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error().message(), "share code field too long: `description` (over 4096 bytes)");

  // Within every bound, but text that does not compress makes a code past the length bound.
  PresetPayload noisy{"noisy", "", {}, ""};
  uint64_t state = 1;
  for (int i = 0; i < 300; ++i) {
    std::string name;
    for (int k = 0; k < 200; ++k) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      name.push_back(static_cast<char>('!' + (state >> 33) % 90));
    }
    noisy.mods.push_back({"5965550F24A0C152", name, std::nullopt});
  }
  const auto n = encode_share_code(noisy);
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().message(), "encode failed: the code would be longer than 16 KiB");
}

