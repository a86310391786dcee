// A folder of the launcher's own (a profile's links, a library move's target), worked on through
// a handle that was opened without following links, with every change made by name inside it.
// A link planted in the folder's place, or at a name inside it, then never carries a removal or
// a write to wherever it leads: the folder below the one the player chose is refused when it is
// a link, and a name is removed as what it is (a link itself, never its target).
//
// Linux: an open descriptor (O_DIRECTORY | O_NOFOLLOW below the first folder) and the *at calls.
// Windows: a handle on the folder itself (FILE_FLAG_OPEN_REPARSE_POINT, a reparse point refused),
// held without delete sharing so that the folder cannot be renamed or replaced while it is open;
// entries are opened as themselves and removed through their own handle.
//
// Thread safety: one OwnFolder may be used from one thread at a time; different ones, and the
// folders they name, are independent.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw/platform/dir_listing.hpp"

namespace tw::platform {

class OwnFolder {
 public:
  virtual ~OwnFolder() = default;

  // The folder's path, for messages and for joining names onto.
  virtual const std::filesystem::path& path() const = 0;

  // The sub-folder `name` (one plain name), made first when `create` and it is absent. Error:
  // "{name} is a link, not a folder" when a link (a junction, any reparse point) stands there,
  // which is never followed; else the system's text.
  virtual std::expected<std::unique_ptr<OwnFolder>, std::string> folder(const std::filesystem::path& name,
                                                                         bool create) const = 0;

  // The entries, each with its own kind (a link is a `link`); `path` is path() / name. Error:
  // the system's text.
  virtual std::expected<std::vector<DirEntry>, std::string> entries() const = 0;

  // The target stored in the directory link `name`; nothing when `name` is no directory link.
  virtual std::optional<std::filesystem::path> link_target(const std::filesystem::path& name) const = 0;

  // Removes `name` when it is a link (the link itself) or an empty folder. A file, or a folder
  // with content, stays and gives an error. Nothing there is success.
  virtual std::expected<void, std::string> remove_link(const std::filesystem::path& name) const = 0;

  // Removes whatever stands at `name` without following it: a file, a link itself, an empty
  // folder. A folder with content stays and gives an error. Nothing there is success.
  virtual std::expected<void, std::string> remove_entry(const std::filesystem::path& name) const = 0;

  // Creates at `name` a directory link to `target` (made absolute). Fails when anything stands
  // at `name`. Error: the system's text.
  virtual std::expected<void, std::string> make_dir_link(const std::filesystem::path& target,
                                                         const std::filesystem::path& name) const = 0;

  // Creates the file `name` exclusively (never through a link, never over anything) with the
  // bytes of the file `source`. A partial file is removed again on failure. Error: the system's
  // text.
  virtual std::expected<void, std::string> copy_new(const std::filesystem::path& source,
                                                    const std::filesystem::path& name) const = 0;

  // Creates the file `name` as a hard link to `from`, or where the file systems cannot link the
  // two, as copy_new does (a link `from` is linked or copied as a link). Fails when anything
  // stands at `name`. Error: the system's text.
  virtual std::expected<void, std::string> hard_link_or_copy(const std::filesystem::path& from,
                                                             const std::filesystem::path& name) const = 0;
};

}  // namespace tw::platform
