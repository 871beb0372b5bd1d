// What makes an import once-only: the digests of the replies posted, newest last, at most
// kMaxDigests of them (the oldest go first), and the journal of a post under way. Kept in
// MKOMV.DAT beside MSGHDR.BBS, replaced whole through a new file and a rename.
//
// MKOMV.DAT:
//   off size field
//     0    8 magic        "MKOMVDG1"
//     8    4 count        u32, digests that follow the journal
//    12    1 journal      1 when a post is under way
//    13    8 digest       u64, of the reply being posted
//    21    4 header_index u32
//    25    8 text_size    u64, MSGTXT.BBS before the post
//    33    8 index_size   u64, MSGIDX.BBS
//    41    8 to_index     u64, MSGTOIDX.BBS
//    49    8 export_size  u64, the export list
//    57    1 list         0 none, 1 ECHOMAIL.BBS, 2 NETMAIL.BBS
//    58  8*n digests      u64 each
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mkomv/hudson_poster.h"

namespace mkomv {

inline constexpr size_t kMaxDigests = 8192;

struct PendingPost {
  uint64_t digest = 0;
  Journal journal;
  bool operator==(const PendingPost&) const = default;
};

struct DigestStore {
  std::deque<uint64_t> digests;
  std::optional<PendingPost> pending;

  bool contains(uint64_t d) const;
  // Adds a digest, letting the oldest go beyond kMaxDigests.
  void add(uint64_t d);
  bool operator==(const DigestStore&) const = default;
};

std::vector<std::byte> encode(const DigestStore& s);
// nullopt for a file that is not one of ours (or is damaged): it is then not trusted.
std::optional<DigestStore> decode_digest_store(std::span<const std::byte> b);

// The digest of a reply as it is posted: its board, the writer, addressee, subject, privacy and
// text.
uint64_t reply_digest(uint8_t board, std::string_view from, std::string_view to,
                      std::string_view subject, bool is_private, std::string_view text);

}  // namespace mkomv
