// A world for the diagnostics tests: a temporary folder holding the game's Documents (with its
// logs folder), Downloads and Desktop, a FakePlatform pointing at them, a SharedState and the
// diagnostics commands in a table. Plus the independent `unzip` tool for reading bundles back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "command_test_support.hpp"
#include "commands/diagnostics.hpp"
#include "fake_platform.hpp"
#include "tw/testing/temp_dir.hpp"

namespace tw::test {

namespace fs = std::filesystem;

struct DiagWorld {
  TempDir tmp;
  fs::path documents = tmp.path() / "Documents";
  fs::path logs = documents / "My Games" / "ArmaReforger" / "logs";
  fs::path downloads = tmp.path() / "Downloads";
  fs::path desktop = tmp.path() / "Desktop";
  platform::FakePlatform* platform = nullptr;  // owned by the state
  std::unique_ptr<StateFixture> fixture;
  app::SharedState* state = nullptr;
  bridge::CommandTable table;

  explicit DiagWorld(app::AppConfig config = {}) {
    auto fake = std::make_unique<platform::FakePlatform>();
    platform = fake.get();
    platform->documents = documents;
    platform->downloads = downloads;
    platform->desktop = desktop;
    fs::create_directories(downloads);
    fs::create_directories(desktop);
    fixture = std::make_unique<StateFixture>(std::move(fake), nullptr, std::move(config));
    state = fixture->state.get();
    commands::register_diagnostics(table);
  }

  bridge::CommandResult call(std::string_view name, const Json& args = Json::object()) {
    return fixture->call(table, name, args);
  }

  // A file inside session `session` of the logs folder.
  void put(const std::string& session, const std::string& file, std::string_view content) const {
    write_file(logs / session / file, content);
  }
};

// Runs a program with the real platform back end (so the tests make no OS calls of their own).
inline platform::ProcessOutput run_tool(const std::string& program, const std::vector<std::string>& args) {
  auto out = platform::make_native_platform()->run_captured(program, args);
  EXPECT_TRUE(out) << program << ": " << (out ? "" : out.error());
  return out ? *out : platform::ProcessOutput{-1, "", ""};
}

// Entry names of a ZIP as `unzip -Z1` lists them, in archive order.
inline std::vector<std::string> zip_names(const fs::path& zip) {
  const auto out = run_tool("unzip", {"-Z1", zip.string()});
  std::vector<std::string> names;
  size_t start = 0;
  for (size_t lf; (lf = out.out.find('\n', start)) != std::string::npos; start = lf + 1) {
    names.push_back(out.out.substr(start, lf - start));
  }
  return names;
}

// One entry's content as `unzip -p` inflates it.
inline std::string zip_entry(const fs::path& zip, const std::string& name) {
  return run_tool("unzip", {"-p", zip.string(), name}).out;
}

}  // namespace tw::test
