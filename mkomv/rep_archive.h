// Taking the message file out of a reply packet: the packet is an archive (zip, arc or lha, told
// by its first bytes, whatever its name says) that must hold BBSID.MSG. The packet is copied into
// a private scratch directory, its members are listed, and that one member alone is unpacked,
// by the Debian programs unzip, arc and lhasa, each started without a shell. Nothing the archive
// names is ever created outside the scratch directory, no link is followed, and caps on the
// packet's size, its members and the unpacked size (absolute and as a ratio) refuse a bomb.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/programs/programs.h"

namespace mkomv {

enum class ArchiveKind { zip, arc, lha, unknown };

// The kind from the archive's first bytes: "PK\3\4" (or the end record of an empty zip), 0x1A and
// an ARC method byte, or an LHA header with its "-lh?-" / "-lz?-" method at bytes 2..6.
ArchiveKind archive_kind(std::span<const std::byte> head);
const char* archive_name(ArchiveKind k);

struct UnpackLimits {
  uint64_t max_packet = 4u << 20;         // bytes of the packet itself
  uint64_t max_message_file = 16u << 20;  // bytes of the unpacked BBSID.MSG
  uint64_t floor_message_file = 64u << 10;
  uint32_t max_ratio = 250;  // unpacked bytes per packet byte, above the floor
  size_t max_members = 256;
};

// The members' names as a listing of `kind` shows them, one a line (for the tests of the
// parsers; the listing is the program's own text).
std::vector<std::string> listed_members(ArchiveKind kind, std::string_view listing);

// The bytes of `<bbsid>.MSG` (its name matched without regard to case, at the archive's top
// level) from the packet at `host_path`, or why the packet is refused.
std::expected<std::vector<std::byte>, std::string> unpack_message_file(
    const std::string& host_path, std::string_view bbsid, platform::Programs& programs,
    const UnpackLimits& limits = {});

}  // namespace mkomv
