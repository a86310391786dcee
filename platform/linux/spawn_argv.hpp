// The argument vector posix_spawn takes: the program, then its arguments, then a null pointer.
// The pointers borrow from `program` and `args`, which must outlive the spawn.
#pragma once

#include <string>
#include <vector>

namespace tw::platform::posix {

inline std::vector<char*> spawn_argv(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace tw::platform::posix
