// What the BBS's own files say about posting: who may write in an area and how a message there is
// sent on, and who the writer is. Decoded from the records the door already reads whole (the
// area records of CONFIG.BBS and MESSAGES.RA, the USERS.BBS record).
//
// Area records, the posting fields (offsets within each record):
//   CONFIG.BBS (39 bytes)  MESSAGES.RA (128)  MESSAGES.RA 2.50 (224)
//     17 type                41 type            45 type          0 local, 1 netmail, 2 echomail
//     18 kinds               42 kinds           46 kinds         0 both, 1 private only,
//                                                                2 public only, 3 read-only,
//                                                                4 no replies
//     20 aliases (bool)      43 attribute       47 attribute     bit 0x08: aliases allowed,
//                                                                bit 0x20: the handle forced
//     27 write_level u16     54 write_level     62 write_level
//     29 write_flags 4       56 write_flags     64 write_flags
//      -                      -                 68 write_not_flags  4 bytes
//      -                     66 origin [60]     82 origin [60]   Pascal string
//      -                    127 aka            143 aka           index of the address table
//
// USERS.BBS, the writer's fields:
//   older generation (158 bytes): 0 name [35], 120 flags 4, 132 security u16
//   RemoteAccess 2.50 (1016 bytes): 0 name [35], 266 handle [35], 436 flags 4, 450 security u16
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "formats/bytes.h"

namespace formats {

enum class AreaType : uint8_t { local = 0, netmail = 1, echomail = 2 };

inline constexpr uint8_t kKindsBoth = 0;
inline constexpr uint8_t kKindsPrivate = 1;
inline constexpr uint8_t kKindsPublic = 2;
inline constexpr uint8_t kKindsReadOnly = 3;

inline constexpr uint8_t kRaAttrAliases = 0x08;
inline constexpr uint8_t kRaAttrForceHandle = 0x20;

struct AreaPostingRules {
  uint8_t type = 0;  // AreaType's values; others are passed over as local
  uint8_t kinds = 0;
  bool aliases = false;       // the writer may post under the handle
  bool force_handle = false;  // the writer posts under the handle only
  uint16_t write_level = 0;
  std::array<uint8_t, 4> write_flags{};
  std::array<uint8_t, 4> write_not_flags{};
  std::string origin;
  uint8_t aka = 0;

  AreaType area_type() const {
    return type == 1 ? AreaType::netmail : type == 2 ? AreaType::echomail : AreaType::local;
  }
};

// From a whole record of each layout (39, 128 or 224 bytes); a shorter span reads as zeros.
AreaPostingRules bbs_area_posting_rules(Bytes record);
AreaPostingRules ra_area_posting_rules(Bytes record);
AreaPostingRules ra250_area_posting_rules(Bytes record);

struct WriterRecord {
  std::string name;
  std::string handle;  // empty in the older generation
  uint16_t security = 0;
  std::array<uint8_t, 4> flags{};
};

WriterRecord bbs_user_writer(Bytes record);    // 158 bytes
WriterRecord ra250_user_writer(Bytes record);  // 1016 bytes

// Whether the writer may post in the area: security at least the area's write level, every flag
// the area demands set, and no flag it forbids.
bool may_write(const AreaPostingRules& area, const WriterRecord& writer);

}  // namespace formats
