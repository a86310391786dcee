#include "tw/core/addons.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "tw/testing/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace tw::core;
using tw::test::TempDir;
using tw::test::write_file;

namespace {

std::string meta_with_versions(std::string_view versions, std::string_view rest = "") {
  return std::string(R"({"meta":{"name":"Meta Name","versions":)") + std::string(versions) + std::string(rest) + "}}";
}

}  // namespace

TEST(AddonDirName, SplitsAtLastUnderscoreAndUppercasesGuid) {
  struct Case {
    const char* dir;
    const char* name;
    const char* guid;
  } accepted[] = {
      {"Foo_Bar_0123ABCD", "Foo_Bar", "0123ABCD"},
      {"_0123ABCD", "", "0123ABCD"},
      {"Mod_595f2bf2f44836fb", "Mod", "595F2BF2F44836FB"},
      {"Ünïcode name_abcdef0123", "Ünïcode name", "ABCDEF0123"},
  };
  for (const auto& c : accepted) {
    const auto split = split_addon_dir_name(c.dir);
    ASSERT_TRUE(split) << c.dir;
    EXPECT_EQ(split->name, c.name);
    EXPECT_EQ(split->guid, c.guid);
  }
  for (const char* refused : {"Foo_0123abc", "Foo_0123ABCG", "0123ABCD", "Foo_", "Foo_0123ABCD_", "Foo_0123 ABCD", ""}) {
    EXPECT_FALSE(split_addon_dir_name(refused)) << refused;
  }
}

TEST(AddonMeta, ParsesEveryFieldOfARealFile) {
  std::ifstream in(std::string(TW_CORE_TESTDATA) + "/addons/Field_Kitchen_5ab1c2d3e4f50617/meta", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto meta = parse_addon_meta(bytes);
  ASSERT_TRUE(meta) << meta.error();
  const MetaInner& m = meta->meta;
  EXPECT_EQ(m.id, "5ab1c2d3e4f50617");
  EXPECT_EQ(m.name, "Field Kitchen");
  EXPECT_EQ(m.summary, "Mobile kitchens and ration crates for logistics scenarios.");
  EXPECT_EQ(m.selectedRev, 1u);
  ASSERT_EQ(m.versions.size(), 2u);
  const MetaVersion& v = m.versions[1];
  EXPECT_EQ(v.version, "1.1.0");
  ASSERT_EQ(v.dependencies.size(), 2u);
  EXPECT_EQ(v.dependencies[0].assetId, "5965550f24a0c152");
  EXPECT_EQ(v.dependencies[0].assetName, "Base Equipment");
  EXPECT_EQ(v.dependencies[0].version, "2.4.1");
  EXPECT_EQ(v.package.totalSize, 73400320u);
  ASSERT_EQ(v.package.files.size(), 2u);
  EXPECT_EQ(v.package.files[1], (MetaPackageFile{"resourceDatabase.rdb", "resourceDatabase.rdb", 320, 0, false, false}));

  // Same document behind a byte-order mark.
  const auto with_bom = parse_addon_meta("\xEF\xBB\xBF" + bytes);
  ASSERT_TRUE(with_bom) << with_bom.error();
  EXPECT_EQ(with_bom->meta.versions.size(), 2u);
}

TEST(AddonMeta, MissingKeysTakeDefaultsAndNullOnlyForSummary) {
  for (const char* text : {"{}", R"({"meta":{}})", R"( {"meta":{"summary":null,"other":[1,{"x":null}]}} )"}) {
    const auto meta = parse_addon_meta(text);
    ASSERT_TRUE(meta) << text << ": " << meta.error();
    EXPECT_TRUE(meta->meta.id.empty());
    EXPECT_FALSE(meta->meta.summary);
    EXPECT_TRUE(meta->meta.versions.empty());
    EXPECT_EQ(meta->meta.selectedRev, 0u);
  }
  const auto defaults = parse_addon_meta(R"({"meta":{"versions":[{"package":{"files":[{}]}}]}})");
  ASSERT_TRUE(defaults) << defaults.error();
  EXPECT_EQ(defaults->meta.versions.at(0).package.files.at(0), MetaPackageFile{});
}

TEST(AddonMeta, MalformedDocumentsNameTheProblemAndWhere) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"meta":{"name":null}})", "invalid type: null, expected a string for `name` at line 1 column 17"},
      {R"({"meta":{"name":"a","name":"b"}})", "duplicate field `name` at line 1 column 21"},
      {"{\"meta\":{\"versions\":[{\"version\":\"1\"},]}}", "trailing comma at line 1 column 38"},
      {R"({"meta":{"summary":5}})", "invalid type: an integer, expected a string or null for `summary` at line 1 column 20"},
      {R"({"meta":{"selectedRev":-1}})", "invalid type: a negative integer, expected a non-negative integer for `selectedRev` at line 1 column 24"},
      {R"({"meta":{"versions":["1.0"]}})", "invalid type: a string, expected an object at line 1 column 22"},
      {"{\"meta\":{\"versions\":[{},\n{\"package\":{\"files\":[{\"size\":1.5}]}}]}}",
       "invalid type: a floating point number, expected a non-negative integer for `size` at line 2 column 30"},
      {R"({"meta":{"versions":[{"dependencies":[{"assetId":7}]}]}})", "invalid type: an integer, expected a string for `assetId` at line 1 column 50"},
      {R"({"meta":{"versions":[{"corrupted":"yes"}]}})", "invalid type: a string, expected a boolean for `corrupted` at line 1 column 35"},
      {R"({"meta":null})", "invalid type: null, expected an object for `meta` at line 1 column 9"},
      {"[]", "invalid type: an array, expected an object at line 1 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
  };
  for (const auto& c : cases) {
    const auto meta = parse_addon_meta(c.text);
    ASSERT_FALSE(meta) << c.text;
    EXPECT_EQ(meta.error(), c.error) << c.text;
  }
}

TEST(AddonGproj, ScansTitleAndDependencyBlocks) {
  struct Case {
    const char* text;
    std::optional<std::string> title;
    std::vector<std::string> dependencies;
  } cases[] = {
      {"GameProject { TITLE \"My Mod\" Dependencies { \"5965550f24a0c152\" } }", "My Mod", {"5965550f24a0c152"}},
      // Strings at any depth of the block count; the block closes where its depth returns.
      {"Dependencies{\"A\"{\"B\"{}}\"C\"}\"D\" TITLE\"T\"", "T", {"A", "B", "C"}},
      // A TITLE inside a block is just another string of the block.
      {"Dependencies { TITLE \"X\" } TITLE \"Y\"", "Y", {"X"}},
      // The first title outside blocks wins, even when empty.
      {"TITLE \"\" TITLE \"Second\"", "", {}},
      // Any token in between breaks the pairing; identifiers are case-sensitive.
      {"TITLE x \"no\" title \"no\" TITLE { \"no\" } Dependencies x { \"no\" } Dependencies \"no\"", std::nullopt, {}},
      // Tab, CR, LF and FF separate; vertical tab does not, so `TITLE\v` is another identifier.
      {"\tTITLE\r\n\f\"ok\"", "ok", {}},
      {"TITLE\v\"no\"", std::nullopt, {}},
      // Several blocks add up, stray closing braces outside do nothing.
      {"} } Dependencies { \"a\" } x Dependencies { } Dependencies { \"b\" }", std::nullopt, {"a", "b"}},
      // An unterminated string runs to the end of the text.
      {"Dependencies { \"abc }", std::nullopt, {"abc }"}},
      {"TITLE \"open", "open", {}},
      {"", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    const GprojInfo info = scan_gproj(c.text);
    EXPECT_EQ(info.title, c.title) << c.text;
    EXPECT_EQ(info.dependencies, c.dependencies) << c.text;
  }
}

TEST(ReadAddon, RealDirectoryCombinesMetaAndProject) {
  const fs::path dir = fs::path(TW_CORE_TESTDATA) / "addons" / "Field_Kitchen_5ab1c2d3e4f50617";
  const auto info = read_addon(dir);
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(info->guid, "5AB1C2D3E4F50617");
  EXPECT_EQ(info->name, "Field Kitchen (Dev)");
  EXPECT_EQ(info->version, "1.1.0");
  EXPECT_EQ(info->dependencies, (std::vector<std::string>{"5965550F24A0C152", "6A7B8C9D0E1F2A3B"}));
  ASSERT_EQ(info->files.size(), 2u);
  EXPECT_EQ(info->files[0].name, "data.pak");
  EXPECT_EQ(info->files[0].size, 73400000u);
  EXPECT_EQ(info->dirPath, dir.string());
  EXPECT_EQ(info->summary, "Mobile kitchens and ration crates for logistics scenarios.");
  EXPECT_EQ(info->sizeBytes, 73400320u);
  EXPECT_FALSE(info->corrupted);
}

TEST(ReadAddon, BareDirectoryTakesNameGuidAndSizeOnDisk) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "Mod_595f2bf2f44836fb";
  write_file(dir / "data.pak", std::string(1000, 'x'));
  write_file(dir / "sub" / "deeper" / "a.bin", std::string(24, 'y'));
  fs::create_directories(dir / "empty");
  const auto info = read_addon(dir);
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(info->guid, "595F2BF2F44836FB");
  EXPECT_EQ(info->name, "Mod");
  EXPECT_EQ(info->version, "");
  EXPECT_TRUE(info->dependencies.empty());
  EXPECT_TRUE(info->files.empty());
  EXPECT_FALSE(info->summary);
  EXPECT_FALSE(info->corrupted);
  EXPECT_EQ(info->sizeBytes, 1024u);
  EXPECT_EQ(info->dirPath, dir.string());

  // A trailing separator still names the same directory.
  const auto slash = read_addon(dir.string() + "/");
  ASSERT_TRUE(slash) << slash.error().message();
  EXPECT_EQ(slash->guid, "595F2BF2F44836FB");
}

// A FIFO where the game keeps its descriptive files would block a reader for good: the values
// come from the directory name, at once.
TEST(ReadAddon, AFifoInPlaceOfMetaOrProjectIsNotRead) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "Piped_0123ABCD0123ABCD";
  fs::create_directories(dir);
  ASSERT_EQ(::mkfifo((dir / "meta").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "addon.gproj").c_str(), 0600), 0);
  const auto info = read_addon(dir);
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(info->guid, "0123ABCD0123ABCD");
  EXPECT_EQ(info->name, "Piped");
}

TEST(ReadAddon, LinksCountTheirOwnLengthAndAreNotFollowed) {
  TempDir tmp;
  const fs::path outside = tmp.path() / "outside";
  write_file(outside / "huge.bin", std::string(5000, 'z'));
  const fs::path dir = tmp.path() / "Linked_0123ABCD";
  write_file(dir / "a.bin", std::string(10, 'a'));
  fs::create_directory_symlink(outside, dir / "dirlink");
  fs::create_symlink(outside / "huge.bin", dir / "filelink");
  fs::create_directory_symlink(dir, dir / "loop");
  const auto info = read_addon(dir);
  ASSERT_TRUE(info) << info.error().message();
  const uint64_t links = outside.native().size() + (outside / "huge.bin").native().size() + dir.native().size();
  EXPECT_EQ(info->sizeBytes, 10u + links);
}

TEST(ReadAddon, UnlistableSubdirectoryIsSkipped) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "Locked_0123ABCD";
  write_file(dir / "a.bin", std::string(7, 'a'));
  write_file(dir / "locked" / "b.bin", std::string(100, 'b'));
  fs::permissions(dir / "locked", fs::perms::none);
  std::error_code ec;
  fs::directory_iterator probe(dir / "locked", ec);
  if (!ec) {
    fs::permissions(dir / "locked", fs::perms::owner_all);
    GTEST_SKIP() << "permissions do not restrict this user (root?)";
  }
  const auto info = read_addon(dir);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->sizeBytes, 7u);
  fs::permissions(dir / "locked", fs::perms::owner_all);
}

TEST(ReadAddon, MetaSelectsTheVersionInUse) {
  const std::string two = R"([{"version":"1.0","package":{"totalSize":111}},{"version":"2.0","package":{"totalSize":222}}])";
  struct Case {
    std::string rest;
    const char* version;
    uint64_t size;
  } cases[] = {
      {R"(,"selectedRev":1)", "2.0", 222},
      {R"(,"selectedRev":5)", "1.0", 111},
      {R"(,"selectedRev":18446744073709551615)", "1.0", 111},
      {"", "1.0", 111},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "Sel_0123ABCD";
    write_file(dir / "meta", meta_with_versions(two, c.rest));
    const auto info = read_addon(dir);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version, c.version) << c.rest;
    EXPECT_EQ(info->sizeBytes, c.size) << c.rest;
    EXPECT_EQ(info->name, "Meta Name");
  }
}

TEST(ReadAddon, MetaIdentityDependenciesAndCorruption) {
  struct Case {
    const char* version;
    bool corrupted;
  } cases[] = {
      {R"({"corrupted":true})", true},
      {R"({"package":{"files":[{"name":"a"},{"name":"b","isCorrupted":true}]}})", true},
      {R"({"package":{"files":[{"name":"a","isCorrupted":false}]}})", false},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "C_0123ABCD";
    write_file(dir / "meta", meta_with_versions(std::string("[") + c.version + "]"));
    const auto info = read_addon(dir);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->corrupted, c.corrupted) << c.version;
  }

  TempDir tmp;
  const fs::path dir = tmp.path() / "Dir Name_0123ABCD";
  const std::string meta = R"({"meta":{"id":"abcdef0123456789","name":"","summary":"",
      "versions":[{"dependencies":[{"assetId":"5965550f24a0c152"},{"assetId":""},{"assetId":"aa11bb22"}]}]}})";
  write_file(dir / "meta", meta);
  write_file(dir / "data", "12345");
  const auto info = read_addon(dir);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->guid, "ABCDEF0123456789");
  EXPECT_EQ(info->name, "Dir Name");  // empty meta name keeps the directory's
  EXPECT_FALSE(info->summary);        // empty summary counts as none
  EXPECT_EQ(info->dependencies, (std::vector<std::string>{"5965550F24A0C152", "AA11BB22"}));
  EXPECT_EQ(info->sizeBytes, 5u + meta.size());  // no package size in the meta: measured on disk
}

TEST(ReadAddon, ProjectFileOverridesTitleAndDependencies) {
  const std::string meta = meta_with_versions(R"([{"dependencies":[{"assetId":"1111aaaa"}]}])");
  struct Case {
    const char* gproj;
    const char* name;
    std::vector<std::string> dependencies;
  } cases[] = {
      {"TITLE \"Project Title\"", "Project Title", {"1111AAAA"}},
      {"TITLE \"\"", "Meta Name", {"1111AAAA"}},
      {"Dependencies { \"5965550f24a0c152\" }", "Meta Name", {"5965550F24A0C152"}},
      {"Dependencies { }", "Meta Name", {"1111AAAA"}},
      {"TITLE \"Not \xFF UTF-8\" Dependencies { \"22\" }", "Meta Name", {"1111AAAA"}},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "P_0123ABCD";
    write_file(dir / "meta", meta);
    write_file(dir / "addon.gproj", c.gproj);
    const auto info = read_addon(dir);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, c.name) << c.gproj;
    EXPECT_EQ(info->dependencies, c.dependencies) << c.gproj;
  }
}

TEST(ReadAddon, BrokenMetaIsTreatedAsAbsent) {
  for (const char* meta : {"{\"meta\":{\"name\":\"X\",}}", "{\"meta\":{\"name\":null}}", "\xFF", ""}) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "Broken_0123ABCD";
    write_file(dir / "meta", meta);
    write_file(dir / "data", std::string(100, 'd'));
    const auto info = read_addon(dir);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "Broken");
    EXPECT_EQ(info->guid, "0123ABCD");
    EXPECT_EQ(info->sizeBytes, 100u + std::string_view(meta).size());
  }
  // A directory where the meta file should be is no meta either.
  TempDir tmp;
  const fs::path dir = tmp.path() / "Odd_0123ABCD";
  fs::create_directories(dir / "meta");
  fs::create_directories(dir / "addon.gproj");
  const auto info = read_addon(dir);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->name, "Odd");
}

TEST(ReadAddon, RefusesNamesThatAreNotAddonDirectories) {
  TempDir tmp;
  const auto plain = read_addon(tmp.path() / "Foo_0123abc");
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error(), AddonError::not_an_addon("Foo_0123abc"));
  EXPECT_EQ(plain.error().message(), "not an addon directory: Foo_0123abc");

  // Without valid text for a name, the message carries the whole path (lossily decoded).
  const auto invalid = read_addon(fs::path("/mods/x\xFF_0123ABCD"));
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().message(), "not an addon directory: /mods/x\xEF\xBF\xBD_0123ABCD");

  const auto root = read_addon(fs::path("/"));
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error().message(), "not an addon directory: /");

  EXPECT_EQ(AddonError::io("Permission denied").message(), "io: Permission denied");
}
