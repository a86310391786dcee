// Reading a tar archive compressed with zstd (the portable bundle's release form), fed in pieces
// of any size as they come off the disk. Pure: bytes in, entries out; nothing is written here.
//
// The archive is POSIX ustar as GNU tar writes it: 512-byte blocks, each entry a header block
// (name 0..99, mode 100..107 octal, size 124..135 octal, checksum 148..155, type flag 156,
// link name 157..256, "ustar" at 257, prefix 345..499 joined to the name with "/") followed by
// its data padded to a whole block; the end is two zero blocks. A name or link name too long
// for the header comes before it in an entry of type 'L' or 'K' (GNU) or as "path" / "linkpath"
// of a pax record ('x'). Entries are regular files, folders and symbolic links; any other kind
// (hard links, devices, FIFOs) is refused, as is a header whose checksum is wrong.
//
// Thread safety: one reader per archive; no shared state.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace tw::core::tar {

struct Entry {
  enum class Kind { file, directory, symlink };
  Kind kind = Kind::file;
  std::string path;         // as in the archive ("twlauncher/bin/twlauncher"); no trailing "/"
  std::string link_target;  // symbolic links only
  uint64_t size = 0;        // files only
  uint32_t mode = 0;        // the permission bits (07777)
};

// What the reader reports, in archive order: begin, then the file's data in pieces, then end.
// An error from a callback stops the reading with that error.
struct Visitor {
  std::function<std::expected<void, std::string>(const Entry&)> begin;
  std::function<std::expected<void, std::string>(std::span<const uint8_t>)> data;
  std::function<std::expected<void, std::string>()> end;
};

// Bounds against an archive that would unpack without end.
struct Limits {
  uint64_t max_total = 4ull << 30;  // bytes of all files together
  uint64_t max_entries = 200'000;
};

class ZstdTarReader {
 public:
  explicit ZstdTarReader(Visitor visitor, Limits limits = {});
  ~ZstdTarReader();
  ZstdTarReader(const ZstdTarReader&) = delete;
  ZstdTarReader& operator=(const ZstdTarReader&) = delete;

  // The next compressed bytes. Error: the archive is not zstd, or its tar is malformed (the
  // text names what and where), or a callback failed.
  std::expected<void, std::string> feed(std::span<const uint8_t> compressed);

  // Success only when the zstd frame and the tar archive both ended where they should (a
  // truncated download fails here).
  std::expected<void, std::string> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tw::core::tar
