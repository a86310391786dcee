// Link intake: which strings become "deep-link" events, unchanged and in order, and the
// second-start path raising the window before any event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/link_intake.hpp"

namespace tw::bridge {
namespace {

// Records events, and the window raises, in one log so their order can be checked.
class Log final : public app::EventSink {
 public:
  // Joins the event name and the compact JSON of the payload with one space, so a comparison
  // against an entry checks the name, the keys and the url text at once.
  void emit(std::string_view event, const Json& payload) override {
    entries.push_back(std::string(event) + " " + payload.dump());
  }
  std::vector<std::string> entries;
};

std::string deep_link(const std::string& url) { return "deep-link " + Json{{"url", url}}.dump(); }

TEST(LinkIntakeTest, PrefixTest) {
  struct Case {
    std::string candidate;
    bool link;
  };
  const Case cases[] = {
      {"reforger://join/203.0.113.5:2001", true},
      {"reforger://", true},     // 11 bytes: the shortest link
      {"twlauncher://x", true},
      {"twlauncher://", true},   // 13 bytes
      {"reforger://join/x ", true},  // no trimming: passed on as it is
      {"REFORGER://join/1.2.3.4:2001", false},
      {"Reforger://join/1.2.3.4:2001", false},
      {"reforger:/join/x", false},
      {"reforger:", false},
      {"twlauncher:/x", false},
      {" reforger://join/x", false},
      {"/opt/twlauncher/twlauncher", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.candidate);
    // The same row drives both the predicate and the intake, so the two cannot drift apart. The
    // candidate is element 0 of its list and must still be emitted when it is a link: intake_links
    // may not skip the first argument by position.
    EXPECT_EQ(is_program_link(c.candidate), c.link);
    Log log;
    const std::vector<std::string> one{c.candidate};
    intake_links(one, log);
    EXPECT_EQ(log.entries, c.link ? std::vector<std::string>{deep_link(c.candidate)} : std::vector<std::string>{});
  }
}

TEST(LinkIntakeTest, CommandLineKeepsOrderAndSkipsTheExecutable) {
  Log log;
  // The executable path and the --verbose flag drop out because they lack a link prefix. The links
  // left must keep their order across the two schemes.
  const std::vector<std::string> argv{"/usr/bin/twlauncher", "twlauncher://b", "--verbose", "reforger://join/a"};
  intake_links(argv, log);
  EXPECT_EQ(log.entries, (std::vector<std::string>{deep_link("twlauncher://b"), deep_link("reforger://join/a")}));
}

TEST(LinkIntakeTest, ReportedLinksAreForwardedWithoutThePrefixTest) {
  Log log;
  // The upper-case URL is one that PrefixTest has is_program_link refuse; here it must still come
  // out, and first.
  const std::vector<std::string> urls{"REFORGER://join/1.2.3.4:2001", "reforger://join/5.6.7.8:2001"};
  forward_links(urls, log);
  EXPECT_EQ(log.entries, (std::vector<std::string>{deep_link(urls[0]), deep_link(urls[1])}));
}

TEST(LinkIntakeTest, SecondInstanceRaisesTheWindowFirst) {
  Log log;
  auto raise = [&] { log.entries.push_back("raise"); };
  // The last argument fails the prefix test and must leave no entry, so this path has to filter
  // like intake_links, not forward like forward_links.
  const std::vector<std::string> args{"/usr/bin/twlauncher", "reforger://join/203.0.113.5:2001", "REFORGER://x"};
  handle_second_instance(args, raise, log);
  EXPECT_EQ(log.entries, (std::vector<std::string>{"raise", deep_link("reforger://join/203.0.113.5:2001")}));

  Log bare;
  auto raise_bare = [&] { bare.entries.push_back("raise"); };
  // With no arguments there is no link to emit, yet the window must still be raised once.
  handle_second_instance({}, raise_bare, bare);
  EXPECT_EQ(bare.entries, std::vector<std::string>{"raise"});
}

}  // namespace
}  // namespace tw::bridge
