// The content-security policy of the page and the HTML helpers behind it: which inline scripts
// it admits (by SHA-256, checked against digests made with `openssl dgst -sha256 -binary |
// base64`), and where the shell script goes.
#include <gtest/gtest.h>

#include "page/page_security.hpp"

namespace tw::page {
namespace {

TEST(PageSecurityTest, HashesEveryInlineScriptAndNoScriptWithASource) {
  const std::string html =
      "<html><head><script>window.booted = true;</script>\n"
      "<script src=\"/_app/start.js\"></script>\n"
      "<script type=\"module\" src='/x.js' ></script>"
      "<SCRIPT type=\"module\"></SCRIPT>"
      "<script data-src=\"x\">a</p>b</script>"
      "<scripts>not a script</scripts>"
      "</head><body></body></html>";
  EXPECT_EQ(inline_script_hashes(html), (std::vector<std::string>{
                                            "'sha256-M35quRM9zkIiLtRUy/t6IfpN955LX0WNoH4kmYOoWbU='",
                                            "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='",
                                            "'sha256-Elcu/4TPv2X/MFv9NZ66JTW8NySFaFJXyfXHjidzmvQ='",
                                        }));
  EXPECT_TRUE(inline_script_hashes("<p>no scripts</p><script>unclosed").empty());
}

TEST(PageSecurityTest, PolicyAdmitsThePageItsInlineScriptsAndTheWorkshopImages) {
  EXPECT_EQ(content_security_policy(),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; "
            "connect-src 'self'; img-src 'self' data: https://ar-gcp-cdn.bistudio.com; object-src 'none'; base-uri 'none'; "
            "form-action 'none'; frame-ancestors 'none'");
  const std::vector<std::string> hashes{"'sha256-A='", "'sha256-B='", "'sha256-A='"};
  EXPECT_EQ(content_security_policy(hashes),
            "default-src 'self'; script-src 'self' 'sha256-A=' 'sha256-B='; style-src 'self' 'unsafe-inline'; "
            "font-src 'self'; connect-src 'self'; img-src 'self' data: https://ar-gcp-cdn.bistudio.com; object-src 'none'; "
            "base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
}

TEST(PageSecurityTest, ShellScriptGoesFirstInTheHead) {
  EXPECT_EQ(inject_head_script("<html><head><title>T</title><script>page()</script></head></html>", "shell()"),
            "<html><head><script>shell()</script><title>T</title><script>page()</script></head></html>");
  EXPECT_EQ(inject_head_script("<html><HEAD lang=\"en\">\n<title>T</title></HEAD>", "s"),
            "<html><HEAD lang=\"en\"><script>s</script>\n<title>T</title></HEAD>");
  // A <header> is not the head; without a head the script opens the document.
  EXPECT_EQ(inject_head_script("<body><header>h</header></body>", "s"), "<script>s</script><body><header>h</header></body>");
}

}  // namespace
}  // namespace tw::page
