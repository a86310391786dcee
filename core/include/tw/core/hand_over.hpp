// The message a later start of the launcher hands to the running instance: its arguments.
// Both single-instance back ends (Unix socket, named pipe) carry exactly these bytes.
//
// Wire format, later start → running instance, on a byte stream:
//   magic    4 bytes   "TWL1"
//   count    u32 LE    number of arguments, at most kHandOverMaxArgs
//   count × { length u32 LE; that many bytes (UTF-8) }
// at most kHandOverMaxMessage bytes in all. The running instance answers the one byte
// kHandOverAck once its handler has the arguments.
//
// Pure functions; safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw::core {

inline constexpr char kHandOverMagic[4] = {'T', 'W', 'L', '1'};
inline constexpr uint32_t kHandOverMaxArgs = 4096;
inline constexpr size_t kHandOverMaxMessage = size_t{1} << 20;
inline constexpr unsigned char kHandOverAck = 0x06;

// The message for `args`; an error when there are more than kHandOverMaxArgs of them or the
// message would pass kHandOverMaxMessage bytes.
std::expected<std::string, std::string> encode_hand_over(std::span<const std::string> args);

// Fills exactly `size` bytes at `into`; false when the stream ends, fails or is too slow.
using ReadExact = std::function<bool(void* into, size_t size)>;

// Reads one message through `read`, which is never asked for more than the message declares
// (and never past the limits: a wrong magic, too many arguments or a message over the size
// limit stops the read at once). Nothing when the message is malformed or a read fails.
std::optional<std::vector<std::string>> read_hand_over(const ReadExact& read);

// The message that is exactly `bytes`: nothing when it is malformed, short or has bytes left over.
std::optional<std::vector<std::string>> decode_hand_over(std::string_view bytes);

}  // namespace tw::core
