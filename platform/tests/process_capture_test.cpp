// The real process runner with small shell programs.
#include <gtest/gtest.h>

#include "tw/platform/platform.hpp"

namespace {

std::expected<tw::platform::ProcessOutput, std::string> run(const std::string& program,
                                                            const std::vector<std::string>& args) {
  return tw::platform::make_native_platform()->run_captured(program, args);
}

}  // namespace

TEST(ProcessCapture, SeparatesStreamsAndKeepsTheExitCode) {
  const auto r = run("sh", {"-c", "printf 'out 1\\n'; printf 'err 1\\n' >&2; printf 'out 2'; exit 3"});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->out, "out 1\nout 2");
  EXPECT_EQ(r->err, "err 1\n");
  EXPECT_EQ(r->exit_code, 3);
}

TEST(ProcessCapture, ArgumentsArePassedAsTheyAre) {
  const auto r = run("printf", {"%s|", "a b", "$HOME", ";", ""});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->out, "a b|$HOME|;||");
}

TEST(ProcessCapture, StandardInputIsEmpty) {
  const auto r = run("cat", {});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->out, "");
  EXPECT_EQ(r->exit_code, 0);
}

TEST(ProcessCapture, LargeOutputOnBothStreamsDoesNotStall) {
  // Standard error fills first: reading standard output alone to its end would never finish.
  const auto r = run("sh", {"-c", "head -c 1000000 /dev/zero >&2; head -c 700000 /dev/zero"});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->err.size(), 1000000u);
  EXPECT_EQ(r->out.size(), 700000u);
}

TEST(ProcessCapture, SignalledAndMissingPrograms) {
  const auto killed = run("sh", {"-c", "kill -9 $$"});
  ASSERT_TRUE(killed) << killed.error();
  EXPECT_EQ(killed->exit_code, -1);

  const auto missing = run("tw-no-such-program-here", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
}
