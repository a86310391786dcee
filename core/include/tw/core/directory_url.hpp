// URLs of the server directory: the listing and one-server addresses built from a base URL
// (scheme and host, no trailing slash), the text rules they need (byte-wise percent-encoding,
// id cleaning; search text is trimmed by unicode_space.hpp) and the check that a continuation
// link stays on the directory.
//
// Pure functions; safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tw/core/unicode_space.hpp"  // the search trimming is part of this contract

namespace tw::core {

// Paths and query keys of the directory (the brackets are sent as they stand).
inline constexpr char kDirectoryListPath[] = "/servers?filter[game]=reforger&page[size]=100";
inline constexpr char kDirectorySearchKey[] = "&filter[search]=";
inline constexpr char kDirectoryServerPath[] = "/servers/";

// Byte-wise percent-encoding: ASCII letters, digits and "-", ".", "_", "~" are copied, every
// other byte becomes "%" and two upper-case hex digits ("a b" -> "a%20b", "é" -> "%C3%A9").
std::string percent_encode_query(std::string_view text);

// The ASCII letters and digits of `id`, in order; everything else is dropped.
std::string clean_server_id(std::string_view id);

// base + list path, plus the search key and the encoded search when the search text, trimmed
// of Unicode white space, is not empty.
std::string directory_list_url(std::string_view base, std::optional<std::string_view> search);

// base + "/servers/" + the cleaned id; nothing when the id has no ASCII letter or digit.
std::optional<std::string> directory_server_url(std::string_view base, std::string_view id);

// True when `url` is an absolute URL with the same scheme, host and port as `base` (scheme
// and host compared without case, a missing port read as the scheme's default). A URL with
// user information, white space, control characters or backslashes is never accepted: such a
// link could be read as another host by a URL parser.
bool same_origin(std::string_view url, std::string_view base);

}  // namespace tw::core
