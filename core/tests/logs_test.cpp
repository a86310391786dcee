#include "tw/core/logs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tw::core::is_safe_log_session_name;
using tw::core::parse_log_session_name;
using tw::core::summarize_crash;
using tw::core::kMaxLineBytes;

namespace {

const std::string kCorruption = "Pattern matches addon corruption \xE2\x80\x94 run Repair in Mods.";
const std::string kMemory = "Out of memory \xE2\x80\x94 close background apps or check available RAM/pagefile.";

std::string numbered_lines(int from, int to, const char* sep = "\n") {
  std::string s;
  for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + sep;
  return s;
}

}  // namespace

TEST(LogSessionName, ParsesStartTime) {
  struct Case {
    const char* name;
    const char* started_at;  // nullptr: not a session
  } cases[] = {
      {"logs_2025-01-31_21-05-09", "2025-01-31T21:05:09"},
      {"logs_25-1-2_3-4-5", "0025-01-02T03:04:05"},
      {"logs_0002025-001-031_00-00-00", "2025-01-31T00:00:00"},
      {"logs_4294967295-12-31_23-59-59", "4294967295-12-31T23:59:59"},
      {"logs_2025-13-01_10-00-00", nullptr},  // month 13
      {"logs_2025-00-01_10-00-00", nullptr},
      {"logs_2025-01-32_10-00-00", nullptr},
      {"logs_2025-01-00_10-00-00", nullptr},
      {"logs_2025-01-01_24-00-00", nullptr},
      {"logs_2025-01-01_10-60-00", nullptr},
      {"logs_2025-01-01_10-00-60", nullptr},
      {"logs_2025-01-01", nullptr},                      // no time part
      {"logs_2025-01-31_21-05-09_extra", nullptr},       // third time piece is not a number
      {"logs_2025-01-31_21-05-09-07", nullptr},          // fourth time piece
      {"logs_2025-01_21-05-09", nullptr},                // two date pieces
      {"logs_2025--01_21-05-09", nullptr},               // empty piece
      {"logs_+2025-01-31_21-05-09", nullptr},            // no sign
      {"logs_2025-01-31_ 21-05-09", nullptr},
      {"logs_4294967296-01-31_21-05-09", nullptr},       // over 2^32-1
      {"logs_99999999999999999999-01-31_21-05-09", nullptr},
      {"Logs_2025-01-31_21-05-09", nullptr},
      {"logs_", nullptr},
      {"logs", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto got = parse_log_session_name(c.name);
    if (c.started_at) {
      ASSERT_TRUE(got) << c.name;
      EXPECT_EQ(*got, c.started_at) << c.name;
    } else {
      EXPECT_FALSE(got) << c.name << " gave " << got.value_or("");
    }
  }
}

TEST(LogSessionName, SafeNames) {
  EXPECT_TRUE(is_safe_log_session_name("logs_2025-01-31_21-05-09"));
  EXPECT_TRUE(is_safe_log_session_name("anything.else"));
  for (const std::string& bad : std::vector<std::string>{"..\\a", "C:a", "a/b", "..", "a..b", "a\\b", "", ".", std::string("a\0b", 3)}) {
    EXPECT_FALSE(is_safe_log_session_name(bad)) << bad;
  }
}

TEST(CrashSummary, CrashLineSkipsBlankAndSeparatorLines) {
  EXPECT_EQ(summarize_crash("=====  \r\n  -*-*#==  \n\t  Access violation  \r\nnext\n", "", "").crashLine,
            "Access violation");
  // Unicode white space around the text is trimmed too.
  EXPECT_EQ(summarize_crash("\n\xE3\x80\x80\xC2\xA0\xE2\x80\x8A" "Boom\xE2\x80\xA8\xC2\x85", "", "").crashLine,
            "Boom");
  EXPECT_EQ(summarize_crash("====\n\n  ----  \n", "", "").crashLine, std::nullopt);
  EXPECT_EQ(summarize_crash("", "", "").crashLine, std::nullopt);
  // A lone CR at the very end is not a line ending, but it is white space.
  EXPECT_EQ(summarize_crash("x\r", "", "").crashLine, "x");
}

TEST(CrashSummary, ErrorLinesAreFirstTwentyNonBlankTrimmed) {
  EXPECT_EQ(summarize_crash("", numbered_lines(1, 50, "  \r\n \t\n\n"), "").errorLines,
            []() {
              std::vector<std::string> v;
              for (int i = 1; i <= 20; ++i) v.push_back("line " + std::to_string(i));
              return v;
            }());
  EXPECT_EQ(summarize_crash("", "  a \n\n b", "").errorLines, (std::vector<std::string>{"a", "b"}));
}

TEST(CrashSummary, ConsoleTailIsLastFortyUntrimmed) {
  std::vector<std::string> ten;
  for (int i = 1; i <= 10; ++i) ten.push_back("line " + std::to_string(i));
  EXPECT_EQ(summarize_crash("", "", numbered_lines(1, 10)).consoleTail, ten);

  const auto tail = summarize_crash("", "", numbered_lines(1, 1000, "\r\n")).consoleTail;
  ASSERT_EQ(tail.size(), 40u);
  EXPECT_EQ(tail.front(), "line 961");
  EXPECT_EQ(tail.back(), "line 1000");

  // Blank lines count and are kept; spaces stay; a final LF makes no extra line, a lone CR stays.
  EXPECT_EQ(summarize_crash("", "", "  a \n\n\r\nb\r").consoleTail,
            (std::vector<std::string>{"  a ", "", "", "b\r"}));
  EXPECT_EQ(summarize_crash("", "", "\n").consoleTail, std::vector<std::string>{""});
  EXPECT_TRUE(summarize_crash("", "", "").consoleTail.empty());
}

// A line of megabytes (a sparse log is one line of NULs) is kept as its first kMaxLineBytes,
// never splitting a character; shorter lines are untouched.
TEST(CrashSummary, KeptLinesAreCutToTheLineBound) {
  const std::string nuls(3 * kMaxLineBytes, '\0');
  // "é" straddles the bound: the cut falls before it.
  const std::string straddling = std::string(kMaxLineBytes - 1, 'a') + "\xC3\xA9" + "tail";
  const auto got = summarize_crash(nuls + "\n", "  " + straddling + "  \nshort\n", "first\n" + nuls);
  ASSERT_TRUE(got.crashLine);
  EXPECT_EQ(*got.crashLine, std::string(kMaxLineBytes, '\0'));
  EXPECT_EQ(got.errorLines, (std::vector<std::string>{std::string(kMaxLineBytes - 1, 'a'), "short"}));
  EXPECT_EQ(got.consoleTail, (std::vector<std::string>{"first", std::string(kMaxLineBytes, '\0')}));
}

TEST(CrashSummary, Hints) {
  struct Case {
    const char* name;
    std::string crash, error, console;
    std::optional<std::string> context;
  } cases[] = {
      {"nothing", "Access violation", "warning", "ok", std::nullopt},
      {"addon and CORRUPT on separate lines", "", "Loading addon X\nData is CORRUPT\n", "", kCorruption},
      {"addon without corrupt", "", "addon failed", "", std::nullopt},
      {"corrupt across crash and console", "Corrupted pak", "", "addon", kCorruption},
      {"sha mismatch", "SHA Mismatch in data.pak", "", "", kCorruption},
      {"sha512 mismatch", "", "", "Sha512 MISMATCH", kCorruption},
      {"checksum with Kelvin sign", "CHEC\xE2\x84\xAASUM MISMATCH", "", "", kCorruption},
      {"dotted capital I is not i", "", "SHA M\xC4\xB0SMATCH", "", std::nullopt},
      {"words split by a line feed", "sha\nmismatch", "", "", std::nullopt},
      {"memory in console tail", "", "", "a\nOut Of MEMORY while loading\nb", kMemory},
      {"memory in crash text", "OUT OF MEMORY", "", "", kMemory},
      {"both: corruption wins", "out of memory", "", "checksum mismatch", kCorruption},
      {"memory before the tail is ignored", "", "",
       "Out of memory\n" + numbered_lines(1, 40), std::nullopt},
      {"memory just inside the tail", "", "",
       "Out of memory\n" + numbered_lines(1, 39), kMemory},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(summarize_crash(c.crash, c.error, c.console).context, c.context) << c.name;
  }
}
