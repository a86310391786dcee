// Restarting in place: the process image is replaced by the same executable with the given
// arguments, under the same process id.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "temp_home.hpp"
#include "tw/platform/platform.hpp"

namespace tw::platform {
namespace {

TEST(RestartSelfTest, ReplacesTheProcessWithTheSameExecutableAndArguments) {
  const std::string out = (fs::temp_directory_path() / ("tw-restart-" + std::to_string(::getpid()))).string();

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDOUT_FILENO);
    // The test binary lists this very test and exits; only exec can make that happen here.
    const auto failed = restart_self(std::vector<std::string>{"--gtest_list_tests", "--gtest_filter=RestartSelfTest.*"});
    std::fprintf(stderr, "%s\n", failed ? "returned" : failed.error().c_str());
    std::_Exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  std::ifstream in(out);
  const std::string listed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ::unlink(out.c_str());
  EXPECT_NE(listed.find("RestartSelfTest."), std::string::npos) << listed;
  EXPECT_NE(listed.find("ReplacesTheProcessWithTheSameExecutableAndArguments"), std::string::npos);
}

}  // namespace
}  // namespace tw::platform
