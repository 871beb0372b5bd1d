// The bundle's side files, which describe the system and the caller to the offline reader.
//
// AREAS1.OMV, text without any line end: for areas 0..200, "name|TAG|", or "||" for an area
// without a tag (empty or beginning with a blank).
//
// USER1.OMV, 43 bytes, little-endian:
//   off size field
//     0   25 name            caller_name cut to 25, blank-padded, NUL bytes as blanks
//    25    2 origin_check    0 without OORIGIN.OMV, else the sum of its first line | mask
//    27    4 bbs_type        "SBBS" (Kelvane), "REAC" (Morvane), "QWIK" (Dunvane)
//    31    2 identity_check  point_net + zone + net + node + point + name bytes, | mask
//    33    2 point_net       setting PointNet
//    35    2 zone            the BBS's main address
//    37    2 net
//    39    2 node
//    41    2 point           the caller's point number
// Both checks are 16-bit sums of the bytes taken as signed 8-bit numbers, ORed with kCheckMask.
//
// ACCESS1.OMV, 201 records of 7 bytes (1407 bytes), record n for area n, little-endian:
//     0    1 access          record 0 is always 3
//     1    2 zone            of the address the area is carried under, or 0
//     3    2 net
//     5    2 node
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "maildoor/bundle/bundle_output.h"
#include "maildoor/bundle/bundle_writer.h"

namespace maildoor::bundle {

// The check mask of USER1.OMV's two check values. Bit 15 is always set in both, so an origin
// check of 0 can only mean "no OORIGIN.OMV"; every program that writes or verifies the values
// must use this same mask.
inline constexpr uint16_t kCheckMask = 0x8000;

inline constexpr size_t kSideAreaCount = 201;  // areas 0..200
inline constexpr size_t kUserFileSize = 43;
inline constexpr size_t kUserNameSize = 25;
inline constexpr size_t kAccessRecordSize = 7;
inline constexpr size_t kAccessFileSize = kSideAreaCount * kAccessRecordSize;
inline constexpr size_t kOriginLineMax = 54;

// One entry of the area table, as the side files read it.
struct SideArea {
  std::string name;
  std::string tag;
  uint8_t kind = 0;
  uint8_t aka = 0;  // entry of the BBS address table (RemoteAccess systems)
  uint16_t read_level = 0;
  bool default_selection = false;
};

// One entry of the BBS address table; entry 0 is the BBS's main address.
struct Address {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
};

// What the side files need of the call, the setup and the BBS configuration.
struct SideFileCall {
  std::string caller_name;       // CallFacts
  bool caller_is_sysop = false;  // CallFacts
  uint16_t security_level = 0;   // CallFacts
  bool ra_system = false;        // CallFacts
  Flavour flavour = Flavour::Dunvane;
  char node_char = '1';
  int16_t point_net = 30027;  // setting PointNet
  int16_t netmail = 32767;    // setting NetMail itself, not netmail_board
  uint16_t bbs_zone = 0;
  uint16_t bbs_net = 0;
  uint16_t bbs_node = 0;
  int16_t point = 0;               // the caller's door user record
  std::vector<Address> addresses;  // the CONFIG.RA address table; absent entries count as 0
};

// Turns every tag into capitals (ASCII letters), as the area table keeps them from now on.
void capitalise_tags(std::span<SideArea> areas);

// The text of AREAS1.OMV for areas 0..200; entries beyond the span count as areas without a tag.
std::string areas_text(std::span<const SideArea> areas);

// The origin check of OORIGIN.OMV's raw bytes: the first text-mode line, at most 54 characters
// with its line feed when shorter.
uint16_t origin_check(std::string_view origin_file);

// The 25-byte name field.
std::string user_name_field(std::string_view caller_name);

// The identity check of a name field and the address values.
uint16_t identity_check(std::string_view name_field, const SideFileCall& call);

std::array<std::byte, kUserFileSize> user_file(const SideFileCall& call, uint16_t origin);

// The access byte of area n (1..200).
uint8_t access_byte(int n, const SideArea& area, const SideFileCall& call);

std::array<std::byte, kAccessFileSize> access_file(std::span<const SideArea> areas,
                                                   const SideFileCall& call);

// The line of the pack's totals, which every packet's pack shows before packing.
void show_pack_total(const PacketWriter& writer, const SendText& send_text);

// Writes AREAS1.OMV, USER1.OMV and ACCESS1.OMV after a pack that wrote messages, capitalising
// the tags in `areas`, then closes MAIL1IDX.OMV. On failure returns the file that could not be
// created or fully written; the door then shows create_failure_text() and ends with its exit
// code.
std::expected<void, BundleFile> write_side_files(std::span<SideArea> areas,
                                                 const SideFileCall& call, PacketWriter& writer,
                                                 BundleFiles& files, const SendText& send_text);

}  // namespace maildoor::bundle
