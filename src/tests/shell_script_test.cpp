// The injected script as text: the object it defines and the escaping of what goes into it.
#include <gtest/gtest.h>

#include "bridge/shell_script.hpp"

namespace tw::bridge {
namespace {

TEST(ShellScriptTest, DefinesTheShellOnceWithTheGivenTransport) {
  const std::string script = shell_script({.version = "0.1.0", .transport = "makeTransport()"});
  EXPECT_NE(script.find("window.__TW_SHELL__ !== undefined) return"), std::string::npos);
  EXPECT_NE(script.find("var transport = makeTransport();"), std::string::npos);
  EXPECT_NE(script.find("version: \"0.1.0\""), std::string::npos);
  for (const char* member : {"invoke:", "listen:", "windowControl:", "pickFolder:", "message:", "confirm:",
                             "openExternal:", "copyText:", "restart:", "checkUpdate:"}) {
    EXPECT_NE(script.find(member), std::string::npos) << member;
  }
}

TEST(ShellScriptTest, InsertedTextCannotEndTheScriptElement) {
  const std::string script = shell_script({.version = "</script><script>alert(1)//\"", .transport = "t"});
  EXPECT_EQ(script.find("</script>"), std::string::npos);
  EXPECT_NE(script.find(R"(version: "\u003c/script>\u003cscript>alert(1)//\"")"), std::string::npos);
}

}  // namespace
}  // namespace tw::bridge
