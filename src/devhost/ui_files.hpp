// The built page served from a folder (the devhost's --ui-dir), as the window serves the page
// embedded in the executable: files by path, the page itself (index.html with the shell script
// placed first in its <head>) for "/" and for any route path, so the page's router decides.
//
// Thread safety: immutable after construction; `get` may be called from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tw::devhost {

struct UiFile {
  std::string body;
  std::string content_type;
};

// The content type for a file name's extension; unknown ones are application/octet-stream.
std::string_view content_type_for(const std::filesystem::path& file);

class UiFiles {
 public:
  // `root` holds index.html and the page's assets.
  UiFiles(std::filesystem::path root, std::string shell_script);

  // What GET `url_path` (already percent-decoded, starting with "/") answers:
  // - a regular file under the root, never one outside it (no "." or ".." segments, no link
  //   leading out);
  // - the page for "/", "/index.html", and any other path whose last segment has no dot (a
  //   route such as "/servers");
  // - nothing (404) for a missing path that names a file ("/_app/missing.js"), or when the
  //   page itself cannot be read.
  std::optional<UiFile> get(std::string_view url_path) const;

 private:
  std::optional<UiFile> page() const;

  std::filesystem::path root_;
  std::string shell_script_;
};

}  // namespace tw::devhost
