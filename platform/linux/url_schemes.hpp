// The URL-scheme registration of the Linux back end (see Platform::register_url_schemes):
// a desktop entry in the applications folder of the XDG data home
//
//   [Desktop Entry]
//   Type=Application
//   Name=TWLauncher
//   Exec="<exe>" %u                      the path quoted by the desktop-entry rules
//   MimeType=x-scheme-handler/<s1>;x-scheme-handler/<s2>;
//   NoDisplay=true
//   ...
//
// and one line "x-scheme-handler/<s>=twlauncher-handler.desktop" per scheme in the
// [Default Applications] group of mimeapps.list in the XDG config home. Both files are
// replaced through a sibling temporary file and a rename; every other line of mimeapps.list
// is kept as it was.
//
// Functions of the given folders only (no environment), so tests point them anywhere.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tw::platform::xdg {

namespace fs = std::filesystem;

inline constexpr char kHandlerDesktopId[] = "twlauncher-handler.desktop";

struct SchemeFiles {
  fs::path applications_dir;  // <data home>/applications
  fs::path mimeapps_list;     // <config home>/mimeapps.list
};

// The desktop entry that opens links of `schemes` with `exe`.
std::string desktop_entry(std::span<const std::string> schemes, const fs::path& exe);

// `mimeapps` with each scheme's default set to `desktop_id` in [Default Applications]: an
// existing line of the scheme is replaced (later duplicates of it dropped), missing ones are
// added at the end of the group, and the group is added when there is none.
std::string with_default_handlers(std::string_view mimeapps, std::span<const std::string> schemes,
                                  std::string_view desktop_id);

// `mimeapps` with `desktop_id` taken out of each scheme's default in [Default Applications]; a
// line left with no application goes, lines naming other applications only stay untouched.
std::string without_default_handlers(std::string_view mimeapps, std::span<const std::string> schemes,
                                     std::string_view desktop_id);

// Errors read "<path>: <system text>".
std::expected<void, std::string> register_schemes(const SchemeFiles& files, std::span<const std::string> schemes,
                                                  const fs::path& exe);
std::expected<void, std::string> unregister_schemes(const SchemeFiles& files, std::span<const std::string> schemes);

// The applications-menu entry of a portable bundle: "twlauncher-portable.desktop" in the
// applications folder, starting the bundle's start program, with the bundle's icon copied to
// "<icons>/hicolor/256x256/apps/twlauncher-portable.png" (the desktop may not read inside the
// bundle, and the bundle may move).
inline constexpr char kMenuDesktopId[] = "twlauncher-portable.desktop";
inline constexpr char kMenuIconName[] = "twlauncher-portable";
std::string menu_entry(const fs::path& start_program);
std::expected<void, std::string> install_menu_entry(const fs::path& applications_dir, const fs::path& icons_dir,
                                                    const fs::path& bundle);
// Removes both; none there is success.
std::expected<void, std::string> remove_menu_entry(const fs::path& applications_dir, const fs::path& icons_dir);

}  // namespace tw::platform::xdg
