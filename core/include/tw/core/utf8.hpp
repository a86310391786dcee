// UTF-8 helpers shared by the format readers: lossy decoding (invalid bytes become U+FFFD),
// validation and code-point encoding. Pure functions, safe on any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tw::core {

// Appends the UTF-8 form of `cp` (U+0000..U+10FFFF; anything else appends U+FFFD).
void append_utf8(std::string& out, char32_t cp);

// Appends `bytes` to `out`, replacing each maximal invalid subsequence with one U+FFFD
// (the WHATWG / Unicode "best practice" substitution).
void append_utf8_lossy(std::string& out, std::string_view bytes);

// Decodes `bytes` as UTF-8, invalid sequences replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// True when `bytes` is well-formed UTF-8 (no surrogates, no overlongs, at most U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// UTF-8 from UTF-16 code units (each wchar_t one unit, as on Windows); an unpaired surrogate
// becomes U+FFFD, so the result is always valid UTF-8.
std::string utf8_from_utf16(std::wstring_view units);

// A path's text: the bytes themselves where names are bytes (they may not be UTF-8; callers
// check), UTF-8 from the UTF-16 names of Windows (an unpaired surrogate becomes U+FFFD).
std::string path_text(const std::filesystem::path& path);

// Names that are bytes (Linux) need not be UTF-8, but the page, the JSON files and the command
// line all carry text. So that a path survives the trip through text unchanged, a byte that
// is not part of valid UTF-8 is written as the private-use code point U+10FC00 + byte (80..FF
// become U+10FC80..U+10FCFF), and a name that itself holds one of those code points has that
// code point's bytes written the same way. The result is always valid UTF-8, equal to `bytes`
// when they are valid UTF-8 without such code points, and `bytes_from_path_text` gives the
// bytes back exactly.
std::string path_text_from_bytes(std::string_view bytes);
std::string bytes_from_path_text(std::string_view text);

// A path as text that names it again through `path_from_utf8`: the escaped form above where
// names are bytes, UTF-8 from UTF-16 on Windows (an unpaired surrogate becomes U+FFFD).
std::string path_display_text(const std::filesystem::path& path);

// The path named by UTF-8 `text`. Use it wherever text becomes a path: a plain std::string is
// read in the system's code page on Windows, not as UTF-8; where names are bytes, the escapes
// of `path_text_from_bytes` become their bytes again.
std::filesystem::path path_from_utf8(std::string_view text);

// Skips a leading UTF-8 byte-order mark (EF BB BF) if there is one.
std::string_view skip_bom(std::string_view bytes);

}  // namespace tw::core
