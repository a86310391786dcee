// Base58 with the Bitcoin alphabet, as used for share codes: the bytes are read as one
// big-endian number and written in base 58, most significant digit first, with one '1' for
// each leading zero byte.
//
//   alphabet: 123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz  (no 0 O I l)
//
// Both directions work on the number in wide limbs (several digits or bytes per step), so a
// few kilobytes of text convert in microseconds; the cost still grows with the square of the
// length. Pure functions; safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw::core {

// Base58 text of `bytes` (any bytes; "" gives "").
std::string base58_encode(std::string_view bytes);

// The bytes that `text` stands for, or std::nullopt when `text` holds any character outside
// the alphabet (white space and non-ASCII bytes included). "" gives "".
std::optional<std::string> base58_decode(std::string_view text);

}  // namespace tw::core
