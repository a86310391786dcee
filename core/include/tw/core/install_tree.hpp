// Whether a program lies where a system's own installation tools keep programs (and so keep
// them current): rules over path texts, so that each back end's decision is tested anywhere.
//
// Pure functions; safe on any thread.
#pragma once

#include <string_view>

namespace tw::core {

// Whether the absolute POSIX path lies in the tree the package manager owns: /usr, except
// /usr/local. "." and ".." components are resolved first, as the kernel would.
bool in_package_manager_tree(std::string_view posix_path);

// Whether the absolute Windows path `path` is `folder` or lies inside it. Components are
// compared upper-cased (Windows names are case-blind), "/" and "\" alike, repeated and trailing
// separators ignored, "." and ".." resolved; a "\\?\" prefix ("\\?\UNC\" for "\\") is dropped,
// so the long form of a path matches its plain form. A relative or empty text (either of the
// two) is never inside anything.
bool windows_path_within(std::string_view path, std::string_view folder);

}  // namespace tw::core
