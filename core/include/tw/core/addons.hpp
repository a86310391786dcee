// Readers for an installed addon directory as the game lays it out: the directory name
// (`<name>_<GUID>`), the `meta` JSON document (workshop identity, versions, package files) and
// the `addon.gproj` project file (title and dependency list). `read_addon` combines them into
// one `AddonInfo`. Nothing here writes to disk.
//
// Plain functions over bytes and the file system with no shared state; safe on any thread,
// several calls at once.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::core {

// The error of the addon readers. Display text (`message()`):
//   Io          "io: " + the system's message
//   NotAnAddon  "not an addon directory: " + the directory's name (its full path when the
//               name is not valid UTF-8)
struct AddonError {
  enum class Kind { Io, NotAnAddon };

  Kind kind = Kind::Io;
  std::string detail;  // the system message, or the directory name / path

  static AddonError io(std::string system_message) { return {Kind::Io, std::move(system_message)}; }
  static AddonError not_an_addon(std::string name) { return {Kind::NotAnAddon, std::move(name)}; }

  std::string message() const;
  bool operator==(const AddonError&) const = default;
};

// ---- directory name ----------------------------------------------------------------------

struct AddonDirName {
  std::string name;  // text before the last underscore; may be empty
  std::string guid;  // upper case
};

// Splits `<name>_<GUID>` at the last underscore. The GUID must be at least 8 characters of
// [0-9a-fA-F]. Gives nothing for any other form.
std::optional<AddonDirName> split_addon_dir_name(std::string_view dir_name);

// ---- meta document -----------------------------------------------------------------------
// Members carry the document's own key names. Every key is optional with the default shown;
// unknown keys are ignored.

struct MetaPackageFile {
  std::string name;
  std::string filePath;
  uint64_t size = 0;
  uint64_t downloadedSize = 0;
  bool isDownloaded = false;
  bool isCorrupted = false;
  bool operator==(const MetaPackageFile&) const = default;
};

struct MetaPackage {
  uint64_t totalSize = 0;
  std::vector<MetaPackageFile> files;
};

struct MetaDependency {
  std::string assetId;  // GUID of the required addon
  std::string assetName;
  std::string version;
};

struct MetaVersion {
  std::string version;
  bool corrupted = false;
  std::vector<MetaDependency> dependencies;
  MetaPackage package;
};

struct MetaInner {
  std::string id;
  std::string name;
  std::optional<std::string> summary;  // the only member that may also be null
  std::vector<MetaVersion> versions;
  uint64_t selectedRev = 0;  // index into `versions` of the version in use
};

struct AddonMeta {
  MetaInner meta;
};

// Parses the bytes of a `meta` file. A leading UTF-8 byte-order mark is skipped. Syntax
// errors, a duplicate key in one object, or a value of the wrong JSON type (null included,
// except for "summary") give an error text naming the line and column.
std::expected<AddonMeta, std::string> parse_addon_meta(std::string_view bytes);

// ---- project file ------------------------------------------------------------------------

struct GprojInfo {
  // The first string after a `TITLE` identifier outside a Dependencies block (may be empty).
  std::optional<std::string> title;
  // Every quoted string inside `Dependencies { ... }` blocks, at any depth, as written.
  std::vector<std::string> dependencies;
};

// Scans the text of an `addon.gproj` as a flat token stream:
//   white space  tab, LF, FF, CR, space (separates tokens, is not one)
//   string       from `"` to the next `"`, no escapes; an unterminated string runs to the end
//   braces       `{` and `}`
//   identifier   any other run of bytes, ended by white space, `"`, `{` or `}`
// `TITLE` must be followed directly by a string, `Dependencies` directly by `{`; the block
// closes at the `}` that returns to its opening depth. Identifiers are case-sensitive.
GprojInfo scan_gproj(std::string_view text);

// ---- one installed addon -----------------------------------------------------------------

// Descriptive files larger than these are not read: the project file is written by hand and
// small, the meta lists every packed file of every version and can grow, yet neither may make a
// scan read hundreds of megabytes per addon.
inline constexpr uint64_t kMaxGprojBytes = uint64_t{1} << 20;
inline constexpr uint64_t kMaxMetaBytes = uint64_t{16} << 20;

struct AddonInfo {
  std::string guid;                       // upper case
  std::string name;
  std::string version;                    // label of the version in use, may be empty
  std::vector<std::string> dependencies;  // upper-case GUIDs
  std::vector<MetaPackageFile> files;     // of the version in use, in meta order
  std::string dirPath;                    // the directory's path as display text
  std::optional<std::string> summary;     // never empty when present
  uint64_t sizeBytes = 0;
  bool corrupted = false;  // the version in use or one of its files is marked corrupted
  // Why a descriptive file was left unread: "addon.gproj is larger than 1 MiB; not read",
  // "meta is larger than 16 MiB; not read".
  std::vector<std::string> warnings;
};

// Reads the addon directory `dir`. Fails only when its last component is not an addon
// directory name; a missing, unreadable or malformed `meta` or `addon.gproj` is treated as
// absent, and so is one over its size bound (kMaxMetaBytes, kMaxGprojBytes), with a warning. When the meta gives no package size, sizeBytes is the sum of the lengths of every
// non-directory entry below `dir` (links are counted by their own length, never followed;
// sub-directories that cannot be listed are skipped), as `tree_size` counts it when given: the
// standard library alone cannot tell every kind of link on every system, so the launcher hands
// in a walk through its platform layer.
using TreeSize = uint64_t (*)(const std::filesystem::path& dir);
std::expected<AddonInfo, AddonError> read_addon(const std::filesystem::path& dir, TreeSize tree_size = nullptr);

}  // namespace tw::core
