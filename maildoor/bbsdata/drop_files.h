// The drop files a BBS may hand a door, as a table: each row names a file, its parser and what
// it sets. The door reads the first row whose file the node's directory holds.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "maildoor/bbsdata/drop_file.h"
#include "platform/files/dos_paths.h"

namespace maildoor::bbsdata {

// The facts of DropFile one format carries; a row's `sets` holds the bits of those it fills.
enum DropField : uint32_t {
  kDropBbsName = 1u << 0,
  kDropSysopName = 1u << 1,
  kDropComPort = 1u << 2,
  kDropSpeed = 1u << 3,
  kDropCallerName = 1u << 4,
  kDropAnsi = 1u << 5,
  kDropSecurity = 1u << 6,
  kDropMinutesLeft = 1u << 7,
};
inline constexpr uint32_t kDropAllFields = (1u << 8) - 1;

struct DropFileKind {
  const char* name;  // as the BBS writes it into the node's directory
  std::expected<DropFile, DropFileError> (*parse)(std::span<const std::byte> bytes);
  uint32_t sets;  // DropField bits
};

// In the order the door looks for them.
inline constexpr std::array<DropFileKind, 1> kDropFiles{{
    {"DORINFO1.DEF", parse_drop_file, kDropAllFields},
}};

// A drop file as found on the disk.
struct FoundDropFile {
  const DropFileKind* kind;
  std::string host_path;
  std::vector<std::byte> bytes;
};

// The first row of kDropFiles whose file the current directory holds and that can be read;
// nullopt when there is none.
std::optional<FoundDropFile> read_drop_file(const platform::DosPaths& paths);

// Why no drop file could be read, in the SysOp's words: each row's file and what became of it.
std::string explain_missing_drop_file(const platform::DosPaths& paths);

}  // namespace maildoor::bbsdata
