// get_log_sessions and get_crash_summary over a fixture logs folder in the game's Documents.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/diagnostics/log_sessions.hpp"
#include "app/shared_state.hpp"
#include "diag_fixture.hpp"
#include "tw/core/utf8.hpp"

using namespace tw;
using test::DiagWorld;
namespace fs = std::filesystem;

namespace {

// The hints are compared byte for byte, so the dash is spelled as its three UTF-8 bytes. The space
// after `\x94` also ends the hex escape; a hex digit in its place would be read as part of it.
const std::string kCorruption = "Pattern matches addon corruption \xE2\x80\x94 run Repair in Mods.";
const std::string kMemory = "Out of memory \xE2\x80\x94 close background apps or check available RAM/pagefile.";

std::string lines(int from, int to, const std::string& lead = "line ", const char* end = "\n") {
  std::string s;
  for (int i = from; i <= to; ++i) s += lead + std::to_string(i) + end;
  return s;
}

Json session_json(const char* dir, const char* started, bool crash, uint64_t size) {
  return Json{{"dirName", dir}, {"startedAt", started}, {"hasCrash", crash}, {"sizeBytes", size}};
}

}  // namespace

TEST(LogSessions, ListsParsedFoldersNewestFirst) {
  DiagWorld w;
  // Two sessions of one day and one of the next; sizes count direct regular files only.
  w.put("logs_2025-01-31_21-05-09", "crash.log", "boom\n");                 // 5
  // With the 5 bytes of crash.log this makes the 15 expected below. The 500 bytes in `dumps` are
  // left out, and counting the link to this file as well would give 25.
  w.put("logs_2025-01-31_21-05-09", "console.log", "0123456789");           // 10
  w.put("logs_2025-01-31_21-05-09", "dumps/big.mdmp", std::string(500, 'x'));  // in a subfolder
  fs::create_symlink(w.logs / "logs_2025-01-31_21-05-09" / "console.log",
                     w.logs / "logs_2025-01-31_21-05-09" / "link.log");
  // The file exists but holds nothing, so `hasCrash` must depend on content and not on the name
  // alone. The folder's size is then 0 + 3 = 3.
  w.put("logs_2025-02-01_08-00-00", "crash.log", "");  // empty: no crash
  w.put("logs_2025-02-01_08-00-00", "error.log", "abc");
  fs::create_directories(w.logs / "logs_2025-01-31_09-00-00" / "crash.log");  // a folder, not a log
  // Not sessions: a bad month, no time part, trailing text, a file, another name.
  for (const char* name : {"logs_2025-13-01_10-00-00", "logs_2025-01-01", "logs_2025-01-31_21-05-09_extra",
                           "crashes"}) {
    // Each gets a non-empty crash.log, so that only its name can keep it off the list.
    w.put(name, "crash.log", "x");
  }
  // The reverse case: the name parses, and only being a file instead of a folder rules it out.
  test::write_file(w.logs / "logs_2025-03-01_10-00-00", "a file named like a session");

  const auto result = w.call("get_log_sessions");
  ASSERT_TRUE(result) << result.error();
  // The folders were made in another order than the one expected here, so creation order cannot
  // pass for newest first. `startedAt` is the folder name rewritten: 2025-01-31_21-05-09 becomes
  // 2025-01-31T21:05:09.
  EXPECT_EQ(*result, Json::array({session_json("logs_2025-02-01_08-00-00", "2025-02-01T08:00:00", false, 3),
                                  session_json("logs_2025-01-31_21-05-09", "2025-01-31T21:05:09", true, 15),
                                  session_json("logs_2025-01-31_09-00-00", "2025-01-31T09:00:00", false, 0)}));
  EXPECT_EQ(result->at(0).dump().find("\"dirName\""), 1u) << "keys in their fixed order";
}

TEST(LogSessions, MissingLogsFolderIsEmptyAndNoDocumentsIsAnError) {
  DiagWorld w;
  EXPECT_EQ(w.call("get_log_sessions").value(), Json::array());

  // Without a Documents folder there is no place to look, which must stay distinct from the empty
  // list above. The summary is asked for with a well-formed name, so that its name check passes
  // and the lookup's error shows.
  w.platform->documents.reset();
  EXPECT_EQ(w.call("get_log_sessions").error(), "No Documents folder on this system.");
  EXPECT_EQ(w.call("get_crash_summary", {{"dirName", "logs_2025-01-31_21-05-09"}}).error(),
            "No Documents folder on this system.");
}

TEST(LogSessions, DocumentsComeFromTheSteamSlotFirst) {
  DiagWorld w;
  const fs::path prefix_docs = w.tmp.path() / "prefix" / "Documents";
  // Only the addons folder is given here; the session is expected in `logs` beside it, so the logs
  // path has to be derived from this one.
  w.state->steam.set(app::SteamInfo{.steamExe = "/steam/steam.sh",
                                    .defaultAddonsDir = (prefix_docs / "My Games" / "ArmaReforger" / "addons").string()});
  test::write_file(prefix_docs / "My Games" / "ArmaReforger" / "logs" / "logs_2024-06-01_12-00-00" / "crash.log", "x");
  // This session is newer and lies in the fixture's usual logs folder. Merging both places would
  // list two entries, and the wrong precedence would list this one, so the checks on size and name
  // tell the outcomes apart.
  w.put("logs_2025-01-01_00-00-00", "crash.log", "not this one");

  const auto result = w.call("get_log_sessions");
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(result->size(), 1u) << result->dump();
  EXPECT_EQ((*result)[0]["dirName"], "logs_2024-06-01_12-00-00");
}

TEST(CrashSummary, SummarisesTheSessionFiles) {
  // The first three texts become the session's log files and the rest is the expected summary.
  // `crash_line` and `context` are Json because either may be null, while the two lists are empty
  // when there is nothing to show.
  struct Case {
    const char* what;
    std::string crash, error, console;
    Json crash_line;
    std::vector<std::string> error_lines, console_tail;
    Json context;
  };
  std::vector<std::string> first20, tail961, ten, crlf;
  for (int i = 1; i <= 20; ++i) first20.push_back("error " + std::to_string(i));
  for (int i = 961; i <= 1000; ++i) tail961.push_back("line " + std::to_string(i));
  // Ten lines are fewer than the tail's 40, so the whole text is expected back. The odd capitals
  // show that the memory match ignores case while the tail keeps the line as written.
  for (int i = 1; i <= 10; ++i) ten.push_back(i == 4 ? "Engine: OUT of Memory" : "line " + std::to_string(i));
  crlf = {"first", "", "  third  "};
  const std::string ten_text = "line 1\nline 2\nline 3\nEngine: OUT of Memory\n" + lines(5, 10);

  const Case cases[] = {
      {"separators, 20 of 50 error lines, 40 of 1000 console lines, memory before the tail ignored",
       "=====\n  -*-#=  \n   Access violation  \r\nsecond\n", lines(1, 50, "  error ", "\n\n"),
       "Out of memory at start\n" + lines(2, 1000), "Access violation", first20, tail961, nullptr},
      {"memory in the tail", "", "", ten_text, nullptr, {}, ten, kMemory},
      {"corruption (addon and CORRUPT on two lines) wins over memory", "", "Addon ABC failed\nfile is CORRUPT\n",
       ten_text, nullptr, {"Addon ABC failed", "file is CORRUPT"}, ten, kCorruption},
      {"CRLF lines; the tail keeps blank lines and spaces", "", "", "first\r\n\r\n  third  \r\n", nullptr, {}, crlf,
       nullptr},
  };
  for (const auto& c : cases) {
    // A new world per case, so that no log of the previous case is left in the session folder.
    DiagWorld w;
    w.put("logs_2025-01-31_21-05-09", "crash.log", c.crash);
    w.put("logs_2025-01-31_21-05-09", "error.log", c.error);
    w.put("logs_2025-01-31_21-05-09", "console.log", c.console);
    const auto got = w.call("get_crash_summary", {{"dirName", "logs_2025-01-31_21-05-09"}});
    ASSERT_TRUE(got) << c.what << ": " << got.error();
    EXPECT_EQ(*got, (Json{{"dirName", "logs_2025-01-31_21-05-09"},
                          {"crashLine", c.crash_line},
                          {"errorLines", c.error_lines},
                          {"context", c.context},
                          {"consoleTail", c.console_tail}}))
        << c.what;
    // Position 1 is right after the opening brace. Keys sorted by name would put `consoleTail`
    // there instead.
    EXPECT_EQ(got->dump().find("\"dirName\""), 1u) << "keys in their fixed order";
  }
}

// The console log is read in blocks; whatever its size and wherever a block ends, the tail and
// the hint must be those of the whole text (an invalid byte anywhere empties it).
TEST(CrashSummary, LargeConsoleLogsGiveTheTailOfTheWholeText) {
  // Appends whole units, so a character is not cut, and may overshoot: 28-byte lines up to 300,000
  // bytes give 10,715 lines, or 300,020 bytes. `unit` must not be empty, or the loop would not
  // end.
  const auto repeat = [](std::string_view unit, size_t bytes) {
    std::string s;
    while (s.size() < bytes) s += unit;
    return s;
  };
  const std::string long_line = repeat("0123456789", 150'000) + "\n";
  // One byte short of 64 KiB, so the lead byte appended in the case below is byte 65,536. That
  // literal is split before "A" because A is a hex digit and would otherwise join the escape.
  std::string ascii_65535 = repeat("a", 65'535);
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      // 28-byte lines of "€": the first block ends after a lead byte, the next ones elsewhere.
      {"3-byte characters across block ends", repeat("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"
                                                        "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\n", 300'000)},
      // 13-byte lines of a 4-byte character: blocks end after 3, 2 and 1 of its bytes.
      {"4-byte characters across block ends", repeat("\xF0\x9D\x84\x9E\xF0\x9D\x84\x9E\xF0\x9D\x84\x9E\n", 300'000)},
      {"CRLF, no final line feed, memory in the tail",
       repeat("engine tick \xC3\xA9t\xC3\xA9\r\n", 200'000) + "Out Of Memory\r\nlast words"},
      {"memory only before the tail", "out of memory\n" + repeat("line\n", 200'000)},
      {"lines longer than a block", long_line + long_line + "short\n" + long_line},
      {"invalid byte far before the tail", "ok\n\xFF\n" + repeat("line\n", 200'000)},
      {"sequence cut short at the end", repeat("line\n", 100'000) + "\xE2\x82"},
      {"lead byte at a block end, no continuation after it", ascii_65535 + "\xE2" + "A\n"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    DiagWorld w;
    w.put("logs_2025-01-31_21-05-09", "console.log", c.text);
    const auto got = app::crash_summary(*w.state, "logs_2025-01-31_21-05-09");
    ASSERT_TRUE(got) << c.what << ": " << got.error();
    const auto whole = core::summarize_crash("", "", core::is_valid_utf8(c.text) ? c.text : "");
    EXPECT_EQ(got->fields.consoleTail, whole.consoleTail) << c.what;
    EXPECT_EQ(got->fields.context, whole.context) << c.what;
  }
}

TEST(CrashSummary, MissingOrNonTextFilesCountAsEmpty) {
  DiagWorld w;
  // Invalid UTF-8 in the crash log hides its matching text; error.log is missing; console.log
  // is a folder.
  w.put("logs_2025-01-31_21-05-09", "crash.log", "addon corrupt \xFF\xFE\n");
  fs::create_directories(w.logs / "logs_2025-01-31_21-05-09" / "console.log");
  const auto got = w.call("get_crash_summary", {{"dirName", "logs_2025-01-31_21-05-09"}});
  ASSERT_TRUE(got) << got.error();
  // The crash log is dropped as a whole: removing just its bad bytes would leave "addon corrupt"
  // as the crash line.
  EXPECT_EQ(*got, (Json{{"dirName", "logs_2025-01-31_21-05-09"},
                        {"crashLine", nullptr},
                        {"errorLines", Json::array()},
                        {"context", nullptr},
                        {"consoleTail", Json::array()}}));
}

// Nothing is read through a link: a session folder that is one is no session, and a linked
// log reads as empty.
TEST(CrashSummary, ReadsNoFileThroughALink) {
  DiagWorld w;
  const fs::path outside = w.tmp.path() / "outside";
  test::write_file(outside / "crash.log", "Exception: private text elsewhere\n");
  // Creating a link does not create its parent folders, so the logs folder has to exist first.
  fs::create_directories(w.logs);
  fs::create_directory_symlink(outside, w.logs / "logs_2025-02-02_08-00-00");
  w.put("logs_2025-01-31_21-05-09", "error.log", "");
  for (const char* name : {"crash.log", "error.log", "console.log"}) {
    // Only error.log was written above; removing a name that does not exist is no error, so one
    // loop serves the three logs. They link to the same non-empty file, so following any of them
    // would bring its text into the summary.
    fs::remove(w.logs / "logs_2025-01-31_21-05-09" / name);
    fs::create_symlink(outside / "crash.log", w.logs / "logs_2025-01-31_21-05-09" / name);
  }

  // The name is well formed and the link leads to a real folder, so the refusal can only come from
  // the entry being a link.
  EXPECT_EQ(w.call("get_crash_summary", {{"dirName", "logs_2025-02-02_08-00-00"}}).error(),
            "Log session logs_2025-02-02_08-00-00 not found.");
  const auto linked = w.call("get_crash_summary", {{"dirName", "logs_2025-01-31_21-05-09"}});
  ASSERT_TRUE(linked) << linked.error();
  EXPECT_EQ(linked->dump().find("private text"), std::string::npos) << linked->dump();
  EXPECT_EQ((*linked)["crashLine"], nullptr);

  const auto sessions = w.call("get_log_sessions");
  ASSERT_TRUE(sessions) << sessions.error();
  ASSERT_EQ(sessions->size(), 1u) << sessions->dump();
  EXPECT_EQ((*sessions)[0]["dirName"], "logs_2025-01-31_21-05-09");
  EXPECT_EQ((*sessions)[0]["hasCrash"], false);
}

TEST(CrashSummary, RefusesUnsafeAndUnknownNames) {
  DiagWorld w;
  // A file outside the logs folder that an escaping name would reach.
  test::write_file(w.documents / "My Games" / "ArmaReforger" / "secret" / "crash.log", "leaked");
  // "../secret" would reach the folder made above, so a missing folder cannot be what refuses it.
  // The backslash and drive forms are refused on this platform too.
  for (const char* bad : {"..\\a", "C:a", "../secret", "logs/../..", "..", ".", ""}) {
    EXPECT_EQ(w.call("get_crash_summary", {{"dirName", bad}}).error(), "Invalid log session name.") << bad;
  }
  // The name check comes before the Documents lookup.
  w.platform->documents.reset();
  // With no Documents folder both checks would fail, so the message shows which one ran first.
  EXPECT_EQ(w.call("get_crash_summary", {{"dirName", "a/b"}}).error(), "Invalid log session name.");
  w.platform->documents = w.documents;

  w.put("logs_2025-01-31_21-05-09", "crash.log", "x");
  EXPECT_EQ(w.call("get_crash_summary", {{"dirName", "logs_2025-01-31_21-05-10"}}).error(),
            "Log session logs_2025-01-31_21-05-10 not found.");
  test::write_file(w.logs / "logs_2025-02-01_00-00-00", "a file");
  EXPECT_EQ(w.call("get_crash_summary", {{"dirName", "logs_2025-02-01_00-00-00"}}).error(),
            "Log session logs_2025-02-01_00-00-00 not found.");
  // An absent argument is reported by name, unlike the empty string above, which counts as an
  // invalid session name.
  EXPECT_EQ(w.call("get_crash_summary", Json::object()).error(),
            "Invalid argument `dirName` of command `get_crash_summary`: missing");
}

// The error log swapped back and forth for a link to a file outside (one atomic rename each
// time) while summaries are made: the outside file's text never reaches a summary.
TEST(CrashSummary, ALogSwappedForALinkIsNeverFollowed) {
  DiagWorld w;
  const std::string session = "logs_2025-01-31_21-05-09";
  const fs::path dir = w.logs / session;
  w.put(session, "error.log", "public error\n");
  test::write_file(w.tmp.path() / "outside" / "secret.txt", "SECRET-FROM-OUTSIDE\n");
  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    // The error code overloads keep a failed file operation from throwing, since an exception
    // leaving the thread's function would end the whole program.
    std::error_code ec;
    while (!stop) {
      // A link cannot be created over an existing name, so it is made beside the log and renamed
      // onto it. The rename replaces error.log in one step and frees the temporary name for the
      // next round, so a reader finds either the file or the link, with no gap between them.
      fs::create_symlink(w.tmp.path() / "outside" / "secret.txt", dir / ".swap-link", ec);
      fs::rename(dir / ".swap-link", dir / "error.log", ec);
      test::write_file(dir / ".swap-file", "public error\n");
      fs::rename(dir / ".swap-file", dir / "error.log", ec);
    }
  });
  int leaked = 0;
  for (int i = 0; i < 20000; ++i) {
    const auto got = app::crash_summary(*w.state, session);
    // A swap in the middle of a read may change what the summary holds, but must not make it fail.
    ASSERT_TRUE(got) << got.error();
    for (const std::string& line : got->fields.errorLines) leaked += line.find("SECRET") != std::string::npos;
  }
  // The flag has to be set before the join, which would otherwise wait forever. The join in turn
  // must come before the paths and the flag go out of scope, because the thread uses them by
  // reference.
  stop = true;
  swapper.join();
  EXPECT_EQ(leaked, 0) << "summaries out of 20000 held the file outside the logs folder";
}
