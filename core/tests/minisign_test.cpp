#include "tw/core/minisign.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tw::core::minisign;

// Keys and signatures made with the minisign tool (keys a and b, the file payload.bin).
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(TW_CORE_TESTDATA) + "/minisign/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  if (!in) throw std::runtime_error("missing fixture " + name);
  return s.str();
}

std::vector<unsigned char> bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::string replace_line(const std::string& text, size_t index, const std::string& line) {
  std::istringstream in(text);
  std::string out, current;
  for (size_t i = 0; std::getline(in, current); ++i) out += (i == index ? line : current) + "\n";
  return out;
}

std::string base64_of(const std::string& text) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < text.size(); i += 3) {
    const unsigned v = (unsigned char)text[i] << 16 | (unsigned char)text[i + 1] << 8 | (unsigned char)text[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  if (i < text.size()) {
    unsigned v = (unsigned char)text[i] << 16;
    if (i + 1 < text.size()) v |= (unsigned char)text[i + 1] << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < text.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

TEST(MinisignKey, AcceptsTheKeyLineTheFileAndTheBase64OfTheFile) {
  const std::string file = fixture("a.pub");
  const std::string line = file.substr(file.find('\n') + 1, 56);
  const std::string carried = base64_of(file);
  ASSERT_EQ(carried.size(), 152u);  // the form a build setting carries
  for (const std::string& form : {line, file, carried, "  " + carried + "\n", replace_line(file, 0, "untrusted comment: x")}) {
    SCOPED_TRACE(form);
    const auto key = parse_public_key(form);
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ(key_id_text(key->key_id), "9DDF6EC6C61AFF48");  // as the tool printed it
  }
}

TEST(MinisignKey, RefusesMalformedKeys) {
  const std::string file = fixture("a.pub");
  const std::string line = file.substr(file.find('\n') + 1, 56);
  std::string other_algorithm = base64_of("Xd" + std::string(40, 'k'));
  for (const std::string& bad : {std::string(), std::string("RWRI"), line.substr(0, 55), line + "A", line + "==",
                                 other_algorithm, replace_line(file, 0, "comment: x"),
                                 file + "extra line\n", base64_of("not a key file")}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_public_key(bad));
  }
}

struct VerifyCase {
  const char* name;
  std::string key;
  std::string signature;
  std::string data;
  const char* error;  // nullptr: verifies
};

TEST(MinisignVerify, Table) {
  const std::string payload = fixture("payload.bin");
  const std::string a_pre = fixture("a-prehashed.minisig");
  const std::string a_legacy = fixture("a-legacy.minisig");
  const std::string tampered_comment = replace_line(a_pre, 2, "trusted comment: timestamp:1765800000 file:other.bin");
  // Swapping the file signature of one form into the other keeps the global signature's
  // input different, so it fails there too; it must never verify.
  std::string flipped = a_pre;
  flipped.replace(flipped.find("RUR"), 3, "RWR");
  const VerifyCase cases[] = {
      {"prehashed", fixture("a.pub"), a_pre, payload, nullptr},
      {"legacy", fixture("a.pub"), a_legacy, payload, nullptr},
      {"changed byte", fixture("a.pub"), a_pre, payload.substr(0, 5) + "x" + payload.substr(6), "does not match"},
      {"legacy changed byte", fixture("a.pub"), a_legacy, payload + "\n", "does not match"},
      {"truncated", fixture("a.pub"), a_pre, payload.substr(0, payload.size() - 1), "does not match"},
      {"empty file", fixture("a.pub"), a_pre, "", "does not match"},
      {"other key", fixture("a.pub"), fixture("b-prehashed.minisig"), payload, "another key"},
      {"other key's public key", fixture("b.pub"), a_pre, payload, "another key"},
      {"tampered trusted comment", fixture("a.pub"), tampered_comment, payload, "trusted comment was altered"},
      {"prehashed marked legacy", fixture("a.pub"), flipped, payload, "does not match"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto key = parse_public_key(c.key);
    ASSERT_TRUE(key) << key.error();
    const auto sig = parse_signature(c.signature);
    ASSERT_TRUE(sig) << sig.error();
    const auto data = bytes(c.data);
    const auto result = verify(*key, *sig, data);
    if (c.error == nullptr) {
      EXPECT_TRUE(result) << result.error();
    } else {
      ASSERT_FALSE(result);
      EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
    }

    // The same check with the data handed over in small pieces: the same outcome for a
    // prehashed signature; a whole-file one is refused at the start.
    auto streamed = tw::core::minisign::StreamVerifier::start(*key, *sig);
    if (!streamed) {
      EXPECT_TRUE(!sig->prehashed || (c.error && streamed.error().find(c.error) != std::string::npos))
          << streamed.error();
      continue;
    }
    ASSERT_TRUE(sig->prehashed);
    for (size_t at = 0; at < data.size(); at += 3) {
      streamed->update(std::span(data).subspan(at, std::min<size_t>(3, data.size() - at)));
    }
    const auto streamed_result = streamed->finish();
    EXPECT_EQ(streamed_result.has_value(), result.has_value());
    if (!result && !streamed_result) {
      EXPECT_EQ(streamed_result.error(), result.error());
    }
  }
}

TEST(MinisignSignature, ReadsBothFormsAndCrLf) {
  const auto pre = parse_signature(fixture("a-prehashed.minisig"));
  const auto legacy = parse_signature(fixture("a-legacy.minisig"));
  ASSERT_TRUE(pre && legacy);
  EXPECT_TRUE(pre->prehashed);
  EXPECT_FALSE(legacy->prehashed);
  EXPECT_EQ(pre->trusted_comment, "timestamp:1765800000 file:payload.bin");

  std::string crlf;
  for (char c : fixture("a-prehashed.minisig")) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const auto read = parse_signature(crlf);
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(verify(*parse_public_key(fixture("a.pub")), *read, bytes(fixture("payload.bin"))));
}

TEST(MinisignSignature, RefusesMalformedFiles) {
  const std::string good = fixture("a-prehashed.minisig");
  std::string other_algorithm = good;
  other_algorithm.replace(other_algorithm.find("RUR"), 3, "RXR");  // "ED" becomes "Et"
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"three lines", good.substr(0, good.rfind('\n', good.size() - 2) + 1)},
      {"five lines", good + "more\n"},
      {"no untrusted prefix", replace_line(good, 0, "comment: x")},
      {"no trusted prefix", replace_line(good, 2, "comment: x")},
      {"signature not base64", replace_line(good, 1, "!!!!")},
      {"signature short", replace_line(good, 1, good.substr(good.find('\n') + 1, 96))},
      {"global short", replace_line(good, 3, "AAAA")},
      {"unknown algorithm", other_algorithm},
      {"oversized comment", replace_line(good, 2, "trusted comment: " + std::string(9000, 'x'))},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    const auto sig = parse_signature(text);
    ASSERT_FALSE(sig);
    EXPECT_TRUE(sig.error().starts_with("Malformed signature")) << sig.error();
  }
}

}  // namespace
