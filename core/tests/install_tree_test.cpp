#include "tw/core/install_tree.hpp"

#include <gtest/gtest.h>

#include <tuple>

namespace {

TEST(InstallTree, PackageManagerTree) {
  const std::pair<const char*, bool> cases[] = {
      {"/usr/bin/twlauncher", true},
      {"/usr/lib/twlauncher/twlauncher", true},
      {"/usr/local/bin/twlauncher", false},
      {"/usr/local/../bin/twlauncher", true},
      {"/usr/./local/bin/twlauncher", false},
      {"//usr//bin/twlauncher", true},
      {"/usr", false},
      {"/home/p/.local/bin/twlauncher", false},
      {"/opt/usr/bin/twlauncher", false},
      {"/usrx/bin/twlauncher", false},
      {"usr/bin/twlauncher", false},  // relative: not the system's tree
  };
  for (const auto& [path, inside] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(tw::core::in_package_manager_tree(path), inside);
  }
}

TEST(InstallTree, WindowsFolders) {
  const char* pf = "C:\\Program Files";
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"C:\\Program Files\\TWLauncher\\twlauncher.exe", pf, true},
      {"c:\\PROGRAM FILES\\TWLauncher\\twlauncher.exe", pf, true},
      {"C:/Program Files/TWLauncher/twlauncher.exe", pf, true},
      {"C:\\Program Files\\TWLauncher\\twlauncher.exe", "C:\\Program Files\\", true},
      {"\\\\?\\C:\\Program Files\\TWLauncher\\twlauncher.exe", pf, true},
      {"C:\\Program Files\\twlauncher.exe", "\\\\?\\c:\\program files", true},
      {"C:\\Program Files", pf, true},
      {"C:\\Program Files\\..\\Users\\p\\twlauncher.exe", pf, false},
      {"C:\\Users\\p\\..\\..\\Program Files\\.\\x\\twlauncher.exe", pf, true},
      {"C:\\Program Files (x86)\\TWLauncher\\twlauncher.exe", pf, false},
      {"C:\\Program FilesX\\twlauncher.exe", pf, false},
      {"D:\\Program Files\\TWLauncher\\twlauncher.exe", pf, false},
      {"C:\\Users\\p\\AppData\\Local\\Programs\\TWLauncher\\twlauncher.exe", pf, false},
      {"\\\\server\\share\\Program Files\\x.exe", "\\\\SERVER\\share\\program files", true},
      {"\\\\?\\UNC\\server\\share\\Program Files\\x.exe", "\\\\server\\share\\Program Files", true},
      {"\\\\server\\other\\Program Files\\x.exe", "\\\\server\\share\\Program Files", false},
      {"C:\\Program Files\\Ärger\\x.exe", "c:\\program files\\ärger", true},  // case-blind beyond ASCII too
      {"Program Files\\x.exe", pf, false},  // relative
      {"C:Program Files\\x.exe", pf, false},  // relative to the drive's current folder
      {"C:\\Program Files\\x.exe", "", false},
      {"C:\\Program Files\\x.exe", "Program Files", false},
      {"C:\\x.exe", "\\\\server", false},  // no share: not a folder
  };
  for (const auto& [path, folder, inside] : cases) {
    SCOPED_TRACE(std::string(path) + " in " + folder);
    EXPECT_EQ(tw::core::windows_path_within(path, folder), inside);
  }
}

}  // namespace
