// Unicode white space in UTF-8 text: the one definition of which characters count as space
// (the White_Space property) and the trimming and splitting built on it, used wherever text a
// person typed or pasted is read: share codes, search boxes, launch parameters, log lines.
//
// Bytes that are not valid UTF-8 are never space: they are kept as content, and an overlong or
// cut-off encoding of a space character is content too.
//
// Pure functions; safe on any thread.
#pragma once

#include <string_view>
#include <vector>

namespace tw::core {

// True for the code points with the White_Space property: U+0009..U+000D, U+0020, U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000. Zero-width
// characters (U+200B, U+FEFF) are not white space.
constexpr bool is_unicode_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// `text` without its leading and trailing white space; a piece of `text`, inner space kept.
std::string_view trim_unicode_space(std::string_view text);

// The pieces of `text` between runs of white space, in order; never an empty piece, so text
// that is empty or all space gives none. Each piece is a view into `text`.
std::vector<std::string_view> split_unicode_space(std::string_view text);

}  // namespace tw::core
