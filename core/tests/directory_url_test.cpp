#include "tw/core/directory_url.hpp"

#include <gtest/gtest.h>

using namespace tw::core;

namespace {
constexpr char kBase[] = "https://api.example.test";
constexpr char kList[] = "https://api.example.test/servers?filter[game]=reforger&page[size]=100";
}  // namespace

TEST(DirectoryUrl, ListUrlTrimsAndEncodesSearch) {
  EXPECT_EQ(directory_list_url(kBase, std::nullopt), kList);
  EXPECT_EQ(directory_list_url(kBase, ""), kList);
  EXPECT_EQ(directory_list_url(kBase, "   \t\n"), kList) << "only blanks: no search part at all";
  EXPECT_EQ(directory_list_url(kBase, "\xE3\x80\x80\xC2\xA0"), kList) << "ideographic and no-break spaces trim";
  EXPECT_EQ(directory_list_url(kBase, "  Rock & Roll  "), std::string(kList) + "&filter[search]=Rock%20%26%20Roll");
  EXPECT_EQ(directory_list_url(kBase, "aZ09-._~"), std::string(kList) + "&filter[search]=aZ09-._~");
  EXPECT_EQ(directory_list_url(kBase, "\xE2\x80\x83" "caf\xC3\xA9+/?#=" "\xE2\x80\xA8"),
            std::string(kList) + "&filter[search]=caf%C3%A9%2B%2F%3F%23%3D");
}

TEST(DirectoryUrl, TrimStopsAtInvalidUtf8AndKeepsInnerSpace) {
  EXPECT_EQ(trim_unicode_space(" a b "), "a b");
  EXPECT_EQ(trim_unicode_space("\xFF "), "\xFF") << "an invalid byte is content";
  EXPECT_EQ(trim_unicode_space(" \x80"), "\x80");
  EXPECT_EQ(trim_unicode_space("\xC0\xA0x"), "\xC0\xA0x") << "an overlong space is not a space";
  EXPECT_EQ(trim_unicode_space("x\xE2\x80"), "x\xE2\x80") << "a cut sequence at the end stays";
  EXPECT_EQ(trim_unicode_space("\xF0\x9F\x98\x80 "), "\xF0\x9F\x98\x80");
  EXPECT_EQ(percent_encode_query(std::string_view("\x00\xFF", 2)), "%00%FF");
}

TEST(DirectoryUrl, ServerUrlKeepsAsciiAlnumOnly) {
  EXPECT_EQ(directory_server_url(kBase, " # 12-34 56 "), "https://api.example.test/servers/123456");
  EXPECT_EQ(directory_server_url(kBase, "ab\xC3\xA9" "9"), "https://api.example.test/servers/ab9");
  EXPECT_EQ(directory_server_url(kBase, " #-/ "), std::nullopt);
  EXPECT_EQ(directory_server_url(kBase, ""), std::nullopt);
}

TEST(DirectoryUrl, SameOrigin) {
  const char* same[] = {
      "https://api.example.test/servers?page[key]=abc",
      "HTTPS://API.Example.TEST/servers",
      "https://api.example.test:443/servers",
      "https://api.example.test",
      "https://api.example.test?x=1",
  };
  for (const char* url : same) EXPECT_TRUE(same_origin(url, kBase)) << url;
  const char* foreign[] = {
      "http://api.example.test/servers",
      "https://api.example.test:8443/servers",
      "https://evil.test/servers",
      "https://api.example.test.evil.test/servers",
      "https://api.example.test@evil.test/servers",
      "https://user:pw@api.example.test/servers",
      "https://evil.test\\@api.example.test/",
      "https://api.example.test/servers next",
      "https://api.example.test%2F@evil.test/",
      "//api.example.test/servers",
      "/servers?page[key]=1",
      "https:///servers",
      "https://api.example.test:44x3/",
      "",
  };
  for (const char* url : foreign) EXPECT_FALSE(same_origin(url, kBase)) << url;

  EXPECT_TRUE(same_origin("http://127.0.0.1:8080/servers", "http://127.0.0.1:8080"));
  EXPECT_TRUE(same_origin("http://[::1]:80/x", "http://[::1]"));
  EXPECT_FALSE(same_origin("http://127.0.0.1:8081/servers", "http://127.0.0.1:8080"));
  EXPECT_FALSE(same_origin("http://127.0.0.1/servers", "http://127.0.0.1:8080"));
}
