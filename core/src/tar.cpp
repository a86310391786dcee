/*
 * Unpacks a zstd-compressed tar stream piece by piece, without holding the whole archive. feed
 * decompresses a chunk and passes the output to State::tar, a state machine that keeps its place
 * between calls, so input may be split anywhere. For each file, folder or symlink the visitor gets
 * begin, then data for any contents, then end. Long-name records are collected first and applied
 * to the entry that follows. After the last feed, finish must be called to detect a truncated
 * archive.
 */
#include "tw/core/tar.hpp"

#include <zstd.h>

#include <algorithm>
#include <array>
#include <vector>

namespace tw::core::tar {
namespace {

constexpr size_t kBlock = 512;
constexpr size_t kMaxLongName = 64 * 1024;

// Reads a space- or zero-padded octal field: "0000644" gives 420, which is 0644. A blank field
// counts as 0, and any other character, including the binary form some tars use for big sizes, is
// an error.
std::expected<uint64_t, std::string> octal(std::span<const uint8_t> field, const char* what) {
  uint64_t value = 0;
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == 0)) ++i;
  bool digits = false;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i) {
    // Tested before multiplying by 8, since the product would otherwise wrap silently.
    if (value > (UINT64_MAX >> 3)) return std::unexpected(std::string("the ") + what + " is too large");
    value = value * 8 + (field[i] - '0');
    digits = true;
  }
  for (; i < field.size(); ++i) {
    if (field[i] != ' ' && field[i] != 0) return std::unexpected(std::string("the ") + what + " is not a number");
  }
  if (!digits) return uint64_t{0};
  return value;
}

// A name that fills its field has no terminating zero, so the field's end serves as the limit.
std::string text(std::span<const uint8_t> field) {
  const auto end = std::find(field.begin(), field.end(), uint8_t{0});
  return std::string(field.begin(), end);
}

// "path" and "linkpath" of a pax extended header: records "<len> <key>=<value>\n".
void read_pax(const std::string& records, std::string& path, std::string& link) {
  size_t at = 0;
  while (at < records.size()) {
    const size_t space = records.find(' ', at);
    if (space == std::string::npos) return;
    size_t len = 0;
    for (size_t i = at; i < space; ++i) {
      if (records[i] < '0' || records[i] > '9') return;
      len = len * 10 + static_cast<size_t>(records[i] - '0');
      // Stopping here keeps len small enough that the next multiplication by ten cannot overflow.
      if (len > records.size()) return;
    }
    // The length counts the whole record, its own digits and the newline included. A record that
    // does not fit ends the reading, and values already found are kept.
    if (len == 0 || at + len > records.size() || records[at + len - 1] != '\n') return;
    // In "12 path=a/b\n" the space is at 2, so 12 - 2 - 2 = 8 characters remain: "path=a/b". The
    // count cannot go below zero, because the text before the space is digits only and the newline
    // must lie after it.
    const std::string record = records.substr(space + 1, at + len - space - 2);
    const size_t eq = record.find('=');
    if (eq != std::string::npos) {
      if (record.substr(0, eq) == "path") path = record.substr(eq + 1);
      if (record.substr(0, eq) == "linkpath") link = record.substr(eq + 1);
    }
    at += len;
  }
}

}  // namespace

struct ZstdTarReader::State {
  Visitor visitor;
  Limits limits;
  ZSTD_DCtx* dctx = nullptr;
  bool frame_done = true;  // no frame begun yet counts as not done below
  bool any_input = false;

  // tar state
  enum class Phase { header, data, padding, meta, ended } phase = Phase::header;
  std::array<uint8_t, kBlock> block{};
  size_t block_fill = 0;
  uint64_t remaining = 0;  // data (or meta) bytes of the current entry still to come
  uint64_t padding = 0;
  char meta_kind = 0;      // 'L', 'K' or 'x' while reading such an entry's data
  std::string meta;
  std::string long_path, long_link;
  uint64_t total = 0, entries = 0;
  int zero_blocks = 0;
  uint64_t offset = 0;  // of the tar stream, for messages

  std::expected<void, std::string> fail(const std::string& what) const {
    return std::unexpected("Malformed archive (" + what + " at byte " + std::to_string(offset) + ")");
  }

  // Interprets one full block and chooses the next phase. offset is advanced by the caller
  // afterwards, so errors name the byte where the header starts.
  std::expected<void, std::string> header() {
    if (std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0; })) {
      // Two zero blocks in a row mark the archive's end; anything else after the first one is
      // refused below.
      if (++zero_blocks == 2) phase = Phase::ended;
      return {};
    }
    if (zero_blocks > 0) return fail("data after an empty block");
    const std::span<const uint8_t> b(block);
    auto sum = octal(b.subspan(148, 8), "checksum");
    if (!sum) return fail(sum.error());
    uint64_t computed = 0;
    // The checksum is defined with its own eight bytes taken as spaces, so they are replaced while
    // summing.
    for (size_t i = 0; i < kBlock; ++i) computed += (i >= 148 && i < 156) ? uint8_t{' '} : block[i];
    if (computed != *sum) return fail("a header's checksum is wrong");
    auto size = octal(b.subspan(124, 12), "size");
    if (!size) return fail(size.error());
    auto mode = octal(b.subspan(100, 8), "mode");
    if (!mode) return fail(mode.error());
    const char type = static_cast<char>(block[156]);
    if (type == 'L' || type == 'K' || type == 'x') {
      if (*size > kMaxLongName) return fail("a name record is too long");
      meta_kind = type;
      meta.clear();
      remaining = *size;
      // Contents are filled up to a whole block: 1000 bytes need 24 more. The outer remainder
      // turns 512 into 0 when the size already fits exactly.
      padding = (kBlock - *size % kBlock) % kBlock;
      phase = remaining ? Phase::meta : (padding ? Phase::padding : Phase::header);
      if (!remaining) return finish_meta();
      return {};
    }
    if (type == 'g') {  // global pax header: nothing we use
      meta_kind = 'g';
      meta.clear();
      remaining = *size;
      padding = (kBlock - *size % kBlock) % kBlock;
      phase = remaining ? Phase::meta : Phase::header;
      return {};
    }
    Entry entry;
    std::string name = text(b.subspan(0, 100));
    if (text(b.subspan(257, 5)) == "ustar") {
      const std::string prefix = text(b.subspan(345, 155));
      if (!prefix.empty()) name = prefix + "/" + name;
    }
    // A name from a preceding record wins over the header's own shorter field. Both are cleared
    // below so that they do not carry over to later entries.
    entry.path = long_path.empty() ? name : long_path;
    entry.link_target = long_link.empty() ? text(b.subspan(157, 100)) : long_link;
    long_path.clear();
    long_link.clear();
    while (entry.path.size() > 1 && entry.path.back() == '/') entry.path.pop_back();
    // Keeps the permission, setuid, setgid and sticky bits and drops file type bits, so 0100644
    // becomes 0644.
    entry.mode = static_cast<uint32_t>(*mode & 07777);
    switch (type) {
      case '0':
      case '\0':
      case '7': entry.kind = Entry::Kind::file; entry.size = *size; break;
      case '5': entry.kind = Entry::Kind::directory; break;
      case '2': entry.kind = Entry::Kind::symlink; break;
      default: return fail(std::string("an entry of type '") + type + "' (only files, folders and links)");
    }
    if (entry.path.empty()) return fail("an entry without a name");
    // Both limits are checked before begin, so the visitor does not see the entry that exceeds
    // them. The size total uses what headers announce, before any contents arrive.
    if (++entries > limits.max_entries) return fail("more than " + std::to_string(limits.max_entries) + " entries");
    total += entry.size;
    if (total > limits.max_total) return fail("more than " + std::to_string(limits.max_total) + " bytes unpacked");
    if (auto begun = visitor.begin(entry); !begun) return begun;
    remaining = entry.kind == Entry::Kind::file ? entry.size : 0;
    padding = (kBlock - remaining % kBlock) % kBlock;
    if (remaining) {
      phase = Phase::data;
      return {};
    }
    phase = Phase::header;
    // Folders, symlinks and empty files have no contents, so end follows begin at once without a
    // data call.
    return visitor.end();
  }

  std::expected<void, std::string> finish_meta() {
    // The record may end in a zero byte, which is not part of the name; without one the whole text
    // is taken.
    if (meta_kind == 'L') long_path = meta.substr(0, meta.find('\0'));
    if (meta_kind == 'K') long_link = meta.substr(0, meta.find('\0'));
    if (meta_kind == 'x') read_pax(meta, long_path, long_link);
    phase = padding ? Phase::padding : Phase::header;
    return {};
  }

  // The tar layer: `bytes` of the decompressed stream.
  std::expected<void, std::string> tar(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
      switch (phase) {
        case Phase::ended:
          // What follows the end marker is the block padding tar adds: zeros only.
          if (std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; })) return fail("data after the end");
          offset += bytes.size();
          return {};
        case Phase::header: {
          // A header may arrive over several calls, so it is gathered in block and read once all
          // 512 bytes are there.
          const size_t n = std::min(bytes.size(), kBlock - block_fill);
          std::copy_n(bytes.begin(), n, block.begin() + static_cast<std::ptrdiff_t>(block_fill));
          block_fill += n;
          bytes = bytes.subspan(n);
          if (block_fill < kBlock) break;
          block_fill = 0;
          if (auto h = header(); !h) return h;
          offset += kBlock;
          break;
        }
        case Phase::data:
        case Phase::meta: {
          const size_t n = static_cast<size_t>(std::min<uint64_t>(bytes.size(), remaining));
          if (phase == Phase::data) {
            // The visitor gets contents in pieces whose sizes depend on the decompressor's output,
            // and must not expect a file in one call.
            if (auto d = visitor.data(bytes.first(n)); !d) return d;
          } else {
            meta.append(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
          }
          bytes = bytes.subspan(n);
          remaining -= n;
          offset += n;
          if (remaining) break;
          if (phase == Phase::meta) {
            if (auto m = finish_meta(); !m) return m;
            break;
          }
          phase = padding ? Phase::padding : Phase::header;
          if (auto e = visitor.end(); !e) return e;
          break;
        }
        case Phase::padding: {
          const size_t n = static_cast<size_t>(std::min<uint64_t>(bytes.size(), padding));
          bytes = bytes.subspan(n);
          padding -= n;
          offset += n;
          if (!padding) phase = Phase::header;
          break;
        }
      }
    }
    return {};
  }
};

ZstdTarReader::ZstdTarReader(Visitor visitor, Limits limits) : state_(std::make_unique<State>()) {
  state_->visitor = std::move(visitor);
  state_->limits = limits;
  // The constructor has no way to return an error, so a failed allocation leaves null here and
  // feed reports it.
  state_->dctx = ZSTD_createDCtx();
}

ZstdTarReader::~ZstdTarReader() {
  if (state_->dctx) ZSTD_freeDCtx(state_->dctx);
}

std::expected<void, std::string> ZstdTarReader::feed(std::span<const uint8_t> compressed) {
  State& s = *state_;
  if (!s.dctx) return std::unexpected(std::string("Cannot unpack the archive (out of memory)"));
  if (!compressed.empty()) s.any_input = true;
  std::vector<uint8_t> out(ZSTD_DStreamOutSize());
  ZSTD_inBuffer in{compressed.data(), compressed.size(), 0};
  while (in.pos < in.size) {
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    const size_t rc = ZSTD_decompressStream(s.dctx, &o, &in);
    if (ZSTD_isError(rc)) return std::unexpected(std::string("Malformed archive (") + ZSTD_getErrorName(rc) + ")");
    // Zero means a frame has ended and its output is fully delivered. Until then the return value
    // is a hint above zero.
    s.frame_done = rc == 0;
    if (auto t = s.tar(std::span<const uint8_t>(out.data(), o.pos)); !t) return t;
  }
  // Output still held inside the decoder once the input is used up. A call that gives nothing
  // says nothing about the frame (after its end the decoder asks for the next one's header).
  for (;;) {
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    const size_t rc = ZSTD_decompressStream(s.dctx, &o, &in);
    if (ZSTD_isError(rc)) return std::unexpected(std::string("Malformed archive (") + ZSTD_getErrorName(rc) + ")");
    if (o.pos == 0) break;
    s.frame_done = rc == 0;
    if (auto t = s.tar(std::span<const uint8_t>(out.data(), o.pos)); !t) return t;
    // A buffer that was not filled shows that the decoder has nothing more to give; a full one may
    // mean more is waiting.
    if (o.pos < o.size) break;
  }
  return {};
}

// Two ends are needed: the compressed frame must be complete, and the tar stream inside it must
// have reached its two zero blocks. A stream cut between entries can pass every feed and is caught
// here.
std::expected<void, std::string> ZstdTarReader::finish() {
  const State& s = *state_;
  if (!s.any_input || !s.frame_done) return std::unexpected(std::string("Malformed archive (it ends too soon)"));
  if (s.phase != State::Phase::ended) return std::unexpected(std::string("Malformed archive (the archive's end is missing)"));
  return {};
}

}  // namespace tw::core::tar
